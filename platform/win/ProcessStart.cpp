/*
 * Turns arguments into a command line, makes an altered copy of this process's environment, and
 * starts a process from such buffers. JoinCommandLine and EnvironmentBlock only build data;
 * StartProcess passes it to CreateProcessA and moves the resulting process handle into the
 * caller's owner.
 */
#include "platform/win/ProcessStart.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

namespace Base::platform::win {

namespace {

// Backslashes count literally unless they precede a quote: then each one is doubled, and the
// quote itself escaped.
std::string QuoteArgument(const std::string& arg) {
  // An empty argument is quoted as well, since otherwise it would vanish from the joined line.
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
  std::string quoted = "\"";
  size_t nBackslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++nBackslashes;
      continue;
    }
    // For a\"b the one pending backslash becomes 1 * 2 + 1 = 3, giving a\\\"b: two for the literal
    // backslash, one to escape the quote.
    if (c == '"') nBackslashes = nBackslashes * 2 + 1;
    quoted.append(nBackslashes, '\\');
    nBackslashes = 0;
    quoted.push_back(c);
  }
  // Trailing backslashes now stand before the closing quote, so they are doubled to keep it from
  // being escaped.
  quoted.append(nBackslashes * 2, '\\');
  quoted.push_back('"');
  return quoted;
}

// The size test keeps the index in range, and the '=' test stops PATH from matching PATHEXT=.
bool SameName(const std::string& entry, const std::string& name) {
  return entry.size() > name.size() && entry[name.size()] == '=' &&
         ::_strnicmp(entry.c_str(), name.c_str(), name.size()) == 0;
}

}  // namespace

std::string JoinCommandLine(const std::vector<std::string>& argv) {
  std::string line;
  for (const std::string& arg : argv) {
    if (!line.empty()) line.push_back(' ');
    line += QuoteArgument(arg);
  }
  return line;
}

std::vector<char> EnvironmentBlock(const std::vector<std::string>& setEnv,
                                   const std::vector<std::string>& unsetEnv) {
  std::vector<std::string> entries;
  if (char* pBlock = ::GetEnvironmentStringsA()) {
    // Entries that start with "=" are the per-drive current directories: kept as they are.
    for (const char* p = pBlock; *p != '\0'; p += std::strlen(p) + 1) entries.emplace_back(p);
    ::FreeEnvironmentStringsA(pBlock);
  }
  for (const std::string& name : unsetEnv) {
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const std::string& entry) { return SameName(entry, name); }),
                  entries.end());
  }
  // Runs after the removals, so a name in both lists ends up set; of two settings for one name,
  // the later wins.
  for (const std::string& set : setEnv) {
    // The search starts at 1 so that "=C:=C:\dir" splits into the name "=C:" and its value; text
    // without such an '=' is ignored.
    const size_t iEquals = set.find('=', 1);
    if (iEquals == std::string::npos) continue;
    const std::string name = set.substr(0, iEquals);
    bool bReplaced = false;
    for (std::string& entry : entries) {
      if (!SameName(entry, name)) continue;
      entry = set;
      bReplaced = true;
    }
    if (!bReplaced) entries.push_back(set);
  }
  std::vector<char> block;
  for (const std::string& entry : entries)
    block.insert(block.end(), entry.c_str(), entry.c_str() + entry.size() + 1);
  // Each entry brought its own NUL, so A=1 and B=2 end as A=1\0B=2\0\0.
  block.push_back('\0');
  return block;
}

bool StartProcess(const std::string& commandLine, const std::vector<char>* pEnvironment,
                  CUniqueHandle* pProcess, unsigned long* pPid) {
  if (commandLine.empty()) return false;
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  // CreateProcessA may write into the command line; it gets a copy.
  std::vector<char> line(commandLine.c_str(), commandLine.c_str() + commandLine.size() + 1);
  void* pEnvironmentBlock =
      pEnvironment != nullptr ? const_cast<char*>(pEnvironment->data()) : nullptr;
  if (!::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, pEnvironmentBlock,
                        nullptr, &startup, &info)) {
    return false;
  }
  ::CloseHandle(info.hThread);
  // Reset closes any handle the caller's owner still held.
  pProcess->Reset(info.hProcess);
  *pPid = info.dwProcessId;
  return true;
}

}  // namespace Base::platform::win
