// Programs start through CreateProcessA with the command line as it stands, so the started
// program's own runtime splits it into arguments.
#include <windows.h>

#include <cstdint>

#include "platform/ProcessHandle.h"
#include "platform/ProcessSpawn.h"
#include "platform/win/ProcessStart.h"

namespace Base::platform {

namespace {

bool IsFile(const std::string& path) {
  const DWORD dwAttributes = ::GetFileAttributesA(path.c_str());
  return dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// SearchPathA with one folder, or with the system's own search order for none; ".exe" is added
// to a name without an extension.
std::string SearchIn(const char* pszDir, const std::string& program) {
  char szFound[MAX_PATH];
  const DWORD dwLength = ::SearchPathA(pszDir, program.c_str(), ".exe", MAX_PATH, szFound, nullptr);
  if (dwLength == 0 || dwLength >= MAX_PATH || !IsFile(szFound)) return std::string();
  return szFound;
}

// Backslashes count literally unless they precede a quote: then each one is doubled, and the
// quote itself escaped, as the C runtime reads an argument back.
std::string QuoteArgument(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
  std::string quoted = "\"";
  size_t nBackslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++nBackslashes;
      continue;
    }
    if (c == '"') nBackslashes = nBackslashes * 2 + 1;
    quoted.append(nBackslashes, '\\');
    nBackslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(nBackslashes * 2, '\\');
  quoted.push_back('"');
  return quoted;
}

}  // namespace

std::string FindProgram(const std::string& program, const std::vector<std::string>& searchDirs) {
  if (program.empty()) return std::string();
  if (program.find_first_of("/\\:") != std::string::npos) {
    return IsFile(program) ? program : std::string();
  }
  if (searchDirs.empty()) return SearchIn(nullptr, program);
  for (const std::string& dir : searchDirs) {
    std::string found = SearchIn(dir.c_str(), program);
    if (!found.empty()) return found;
  }
  return std::string();
}

void* StartProcess(const SSpawnOptions& options, unsigned long* pPid) {
  CUniqueHandle process;
  unsigned long iPid = 0;
  if (!win::StartProcess(options, &process, &iPid)) return nullptr;
  if (pPid != nullptr) *pPid = iPid;
  return process.Release();
}

int RunProgram(const SSpawnOptions& options) {
  CUniqueHandle process(StartProcess(options, nullptr));
  if (!process.IsValid()) return -1;
  int iCode = -1;
  if (WaitProcess(process.Get(), 0, true) != 1 || !GetProcessExitCode(process.Get(), &iCode)) {
    return -1;
  }
  return iCode;
}

// The first word is the program's path, which the C runtime takes up to the closing quote
// without looking at backslashes: it is only quoted, never escaped.
std::string QuoteCommandLine(const std::vector<std::string>& words) {
  std::string line;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) line.push_back(' ');
    if (i == 0 && words[0].find('"') == std::string::npos) {
      line += "\"" + words[0] + "\"";
    } else {
      line += QuoteArgument(words[i]);
    }
  }
  return line;
}

void WriteStandardErrorLine(const std::string& text) {
  HANDLE h = ::GetStdHandle(STD_ERROR_HANDLE);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return;
  const std::string line = text + "\n";
  DWORD dwWritten = 0;
  ::WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &dwWritten, nullptr);
}

}  // namespace Base::platform
