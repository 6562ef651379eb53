#include "platform/ProcessSpawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace Base::platform {

namespace {

// Owner of a spawn attribute or file-action record, so no early return leaks it.
template <typename T, int (*Init)(T*), int (*Destroy)(T*)>
class CSpawnRecord {
 public:
  CSpawnRecord() { m_bValid = Init(&m_record) == 0; }
  ~CSpawnRecord() {
    if (m_bValid) Destroy(&m_record);
  }
  CSpawnRecord(const CSpawnRecord&) = delete;
  CSpawnRecord& operator=(const CSpawnRecord&) = delete;
  bool IsValid() const { return m_bValid; }
  T* Get() { return &m_record; }

 private:
  T m_record;
  bool m_bValid = false;
};

using CSpawnAttr =
    CSpawnRecord<posix_spawnattr_t, &::posix_spawnattr_init, &::posix_spawnattr_destroy>;
using CFileActions = CSpawnRecord<posix_spawn_file_actions_t, &::posix_spawn_file_actions_init,
                                  &::posix_spawn_file_actions_destroy>;

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return ::access(path.c_str(), X_OK) == 0;
}

std::vector<std::string> SearchPath() {
  const char* pszPath = ::getenv("PATH");
  std::string path = pszPath != nullptr ? pszPath : "/bin:/usr/bin";
  std::vector<std::string> dirs;
  size_t iStart = 0;
  for (;;) {
    size_t iEnd = path.find(':', iStart);
    // An empty entry names the current directory.
    std::string dir = path.substr(iStart, iEnd == std::string::npos ? iEnd : iEnd - iStart);
    dirs.push_back(dir.empty() ? "." : dir);
    if (iEnd == std::string::npos) break;
    iStart = iEnd + 1;
  }
  return dirs;
}

std::string NameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

std::vector<std::string> ChildEnvironment(const SSpawnOptions& options) {
  std::vector<std::string> dropped = options.unsetEnv;
  for (const std::string& entry : options.setEnv) dropped.push_back(NameOf(entry));
  std::vector<std::string> env;
  for (char** p = environ; p != nullptr && *p != nullptr; ++p) {
    std::string entry(*p);
    if (std::find(dropped.begin(), dropped.end(), NameOf(entry)) == dropped.end()) {
      env.push_back(std::move(entry));
    }
  }
  env.insert(env.end(), options.setEnv.begin(), options.setEnv.end());
  return env;
}

std::vector<char*> CStrings(std::vector<std::string>& words) {
  std::vector<char*> result;
  result.reserve(words.size() + 1);
  for (std::string& s : words) result.push_back(s.data());
  result.push_back(nullptr);
  return result;
}

int OpenPidFd(int iPid) {
  int iFd = static_cast<int>(::syscall(SYS_pidfd_open, iPid, 0));
  // Descriptor 0 would read as a null handle: move it out of the way.
  if (iFd == 0) {
    int iMoved = ::fcntl(iFd, F_DUPFD_CLOEXEC, 3);
    ::close(iFd);
    iFd = iMoved;
  }
  return iFd;
}

bool PrepareAttributes(const SSpawnOptions& options, CSpawnAttr& attr) {
  if (!attr.IsValid()) return false;
  sigset_t empty;
  sigset_t all;
  sigemptyset(&empty);
  sigfillset(&all);
  short iFlags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (options.bNewSession) iFlags |= POSIX_SPAWN_SETSID;
  return ::posix_spawnattr_setsigmask(attr.Get(), &empty) == 0 &&
         ::posix_spawnattr_setsigdefault(attr.Get(), &all) == 0 &&
         ::posix_spawnattr_setflags(attr.Get(), iFlags) == 0;
}

}  // namespace

std::string FindProgram(const std::string& argv0, const std::vector<std::string>& fallbackDirs) {
  if (argv0.empty()) return std::string();
  if (argv0.find('/') != std::string::npos) return IsExecutableFile(argv0) ? argv0 : std::string();
  std::vector<std::string> dirs = SearchPath();
  dirs.insert(dirs.end(), fallbackDirs.begin(), fallbackDirs.end());
  for (const std::string& dir : dirs) {
    std::string candidate = dir + "/" + argv0;
    if (IsExecutableFile(candidate)) return candidate;
  }
  return std::string();
}

bool SpawnProcess(const SSpawnOptions& options, int* pPid, int* pPidFd) {
  if (options.argv.empty() || pPid == nullptr || pPidFd == nullptr) return false;
  const std::string program = FindProgram(options.argv[0], options.fallbackDirs);
  if (program.empty()) return false;
  CSpawnAttr attr;
  CFileActions actions;
  if (!PrepareAttributes(options, attr) || !actions.IsValid()) return false;
  if (options.bCloseOtherFds && ::posix_spawn_file_actions_addclosefrom_np(actions.Get(), 3) != 0) {
    return false;
  }
  std::vector<std::string> args = options.argv;
  std::vector<std::string> env = ChildEnvironment(options);
  std::vector<char*> cargs = CStrings(args);
  std::vector<char*> cenv = CStrings(env);
  pid_t pid = -1;
  if (::posix_spawn(&pid, program.c_str(), actions.Get(), attr.Get(), cargs.data(), cenv.data()) !=
      0) {
    return false;
  }
  *pPid = pid;
  *pPidFd = OpenPidFd(pid);
  return true;
}

int RunProgram(const SSpawnOptions& options) {
  int iPid = -1;
  int iPidFd = -1;
  if (!SpawnProcess(options, &iPid, &iPidFd)) return 127;
  if (iPidFd >= 0) ::close(iPidFd);
  int iStatus = 0;
  pid_t r;
  do {
    r = ::waitpid(iPid, &iStatus, 0);
  } while (r < 0 && errno == EINTR);
  if (r != iPid) return 127;
  if (WIFEXITED(iStatus)) return WEXITSTATUS(iStatus);
  if (WIFSIGNALED(iStatus)) return 128 + WTERMSIG(iStatus);
  return 127;
}

void WriteStandardErrorLine(const std::string& text) {
  iovec parts[2] = {{const_cast<char*>(text.data()), text.size()}, {const_cast<char*>("\n"), 1}};
  ssize_t r;
  do {
    r = ::writev(STDERR_FILENO, parts, 2);
  } while (r < 0 && errno == EINTR);
}

}  // namespace Base::platform
