#include "platform/win/ProcessStart.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

namespace Base::platform::win {

namespace {

// The size test keeps the index in range, and the '=' test stops PATH from matching PATHEXT=.
bool SameName(const std::string& entry, const std::string& name) {
  return entry.size() > name.size() && entry[name.size()] == '=' &&
         ::_strnicmp(entry.c_str(), name.c_str(), name.size()) == 0;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// An inheritable handle for one standard stream of the child: the file the options name, or a
// copy of the caller's own stream.
CUniqueHandle StandardHandle(const std::string& path, bool bInput, DWORD dwStd) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  if (!path.empty()) {
    return CUniqueHandle(::CreateFileA(
        path.c_str(), bInput ? GENERIC_READ : GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
        &inherit, bInput ? OPEN_EXISTING : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  }
  HANDLE hOwn = ::GetStdHandle(dwStd);
  HANDLE hCopy = nullptr;
  if (hOwn == nullptr || hOwn == INVALID_HANDLE_VALUE ||
      !::DuplicateHandle(::GetCurrentProcess(), hOwn, ::GetCurrentProcess(), &hCopy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS)) {
    return CUniqueHandle();
  }
  return CUniqueHandle(hCopy);
}

// The three standard handles of a child whose streams are redirected, and the attribute list
// that lets the child inherit exactly those.
class CRedirection {
 public:
  explicit CRedirection(const SSpawnOptions& options) {
    m_bWanted =
        !options.strStdIn.empty() || !options.strStdOut.empty() || !options.strStdErr.empty();
    if (!m_bWanted) return;
    m_handles[0] = StandardHandle(options.strStdIn, true, STD_INPUT_HANDLE);
    m_handles[1] = StandardHandle(options.strStdOut, false, STD_OUTPUT_HANDLE);
    m_handles[2] = StandardHandle(options.strStdErr, false, STD_ERROR_HANDLE);
    const std::string* paths[3] = {&options.strStdIn, &options.strStdOut, &options.strStdErr};
    for (int i = 0; i < 3; ++i) {
      if (!paths[i]->empty() && !m_handles[i].IsValid()) m_bFailed = true;
      if (m_handles[i].IsValid()) m_inherited.push_back(m_handles[i].Get());
    }
    if (m_bFailed || m_inherited.empty()) return;
    SIZE_T iSize = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &iSize);
    m_attributes.resize(iSize);
    auto* pList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(m_attributes.data());
    if (!::InitializeProcThreadAttributeList(pList, 1, 0, &iSize) ||
        !::UpdateProcThreadAttribute(pList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                     m_inherited.data(), m_inherited.size() * sizeof(HANDLE),
                                     nullptr, nullptr)) {
      m_bFailed = true;
      return;
    }
    m_bList = true;
  }
  ~CRedirection() {
    if (m_bList) ::DeleteProcThreadAttributeList(List());
  }
  CRedirection(const CRedirection&) = delete;
  CRedirection& operator=(const CRedirection&) = delete;

  bool Wanted() const { return m_bWanted; }
  bool Failed() const { return m_bFailed; }
  HANDLE Handle(int i) const { return m_handles[i].Get(); }
  LPPROC_THREAD_ATTRIBUTE_LIST List() {
    return m_bList ? reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(m_attributes.data()) : nullptr;
  }

 private:
  bool m_bWanted = false;
  bool m_bFailed = false;
  bool m_bList = false;
  CUniqueHandle m_handles[3];
  std::vector<HANDLE> m_inherited;
  std::vector<char> m_attributes;
};

}  // namespace

std::string ProgramOfCommandLine(const std::string& commandLine) {
  size_t i = 0;
  while (i < commandLine.size() && IsBlank(commandLine[i])) ++i;
  if (i < commandLine.size() && commandLine[i] == '"') {
    const size_t iEnd = commandLine.find('"', i + 1);
    return commandLine.substr(i + 1, iEnd == std::string::npos ? iEnd : iEnd - i - 1);
  }
  size_t iEnd = i;
  while (iEnd < commandLine.size() && !IsBlank(commandLine[iEnd])) ++iEnd;
  return commandLine.substr(i, iEnd - i);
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

bool StartProcess(const SSpawnOptions& options, CUniqueHandle* pProcess, unsigned long* pPid) {
  // Found in the given folders only: the application name then says which file runs, and the
  // command line stays as it stands. Otherwise CreateProcessA itself judges the line, a line
  // that names no program included, and leaves its own error.
  std::string application;
  if (!options.searchDirs.empty()) {
    application = FindProgram(ProgramOfCommandLine(options.commandLine), options.searchDirs);
    if (application.empty()) {
      ::SetLastError(ERROR_FILE_NOT_FOUND);
      return false;
    }
  }
  CRedirection redirection(options);
  if (redirection.Failed()) return false;
  STARTUPINFOEXA startup{};
  startup.StartupInfo.cb = sizeof(startup.StartupInfo);
  if (options.eWindow != EWindowShow::kDefault) {
    startup.StartupInfo.dwFlags |= STARTF_USESHOWWINDOW;
    startup.StartupInfo.wShowWindow = options.eWindow == EWindowShow::kHidden ? SW_HIDE : SW_SHOW;
  }
  DWORD dwFlags = options.bDetached ? DETACHED_PROCESS : 0;
  BOOL bInherit = FALSE;
  if (redirection.Wanted()) {
    startup.StartupInfo.dwFlags |= STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = redirection.Handle(0);
    startup.StartupInfo.hStdOutput = redirection.Handle(1);
    startup.StartupInfo.hStdError = redirection.Handle(2);
    if (redirection.List() != nullptr) {
      startup.StartupInfo.cb = sizeof(startup);
      startup.lpAttributeList = redirection.List();
      dwFlags |= EXTENDED_STARTUPINFO_PRESENT;
      bInherit = TRUE;
    }
  }
  const bool bOwnEnvironment = !options.setEnv.empty() || !options.unsetEnv.empty();
  std::vector<char> environment;
  if (bOwnEnvironment) environment = EnvironmentBlock(options.setEnv, options.unsetEnv);
  PROCESS_INFORMATION info{};
  // CreateProcessA may write into the command line; it gets a copy.
  std::vector<char> line(options.commandLine.c_str(),
                         options.commandLine.c_str() + options.commandLine.size() + 1);
  if (!::CreateProcessA(application.empty() ? nullptr : application.c_str(), line.data(), nullptr,
                        nullptr, bInherit, dwFlags, bOwnEnvironment ? environment.data() : nullptr,
                        nullptr, &startup.StartupInfo, &info)) {
    return false;
  }
  ::CloseHandle(info.hThread);
  pProcess->Reset(info.hProcess);
  *pPid = info.dwProcessId;
  return true;
}

}  // namespace Base::platform::win
