#include "platform/ProcessSpawn.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Base/Compiler.h"

extern char** environ;

// The C library's own entry, exported beside clone: a sanitizer's clone() takes every child for
// a fork and resets its own state in the child, which here is memory the parent shares.
extern "C" int __clone(int (*)(void*), void*, int, void*, ...);

namespace Base::platform {

namespace {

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

// What the child needs between its creation and the new program, all prepared beforehand: it
// shares the parent's memory and runs while the parent waits, so it may make system calls
// only.
struct SChildPlan {
  const char* pszProgram;
  char* const* ppArgv;
  char* const* ppEnv;
  bool bCloseOtherFds;
  bool bNewSession;
  int iErrno;  // set by the child when the program could not be started
};

// The kernel's sigaction record (the C library's differs in layout).
struct SKernelSigaction {
  void* pHandler;
  unsigned long iFlags;
  void* pRestorer;
  uint64_t iMask;
};

constexpr size_t kChildStack = 64u << 10;
constexpr int kLastSignal = 64;

// Runs in the child on its own stack. Handlers of the parent must not run in the child, which
// shares the parent's memory: every signal is blocked until each disposition is the default.
// Not instrumented: a sanitizer's bookkeeping belongs to the parent.
BASE_NO_SANITIZE("address", "thread", "undefined") int ChildMain(void* pArg) {
  SChildPlan* pPlan = static_cast<SChildPlan*>(pArg);
  const SKernelSigaction byDefault = {reinterpret_cast<void*>(SIG_DFL), 0, nullptr, 0};
  for (int iSignal = 1; iSignal <= kLastSignal; ++iSignal) {
    if (iSignal != SIGKILL && iSignal != SIGSTOP) {
      ::syscall(SYS_rt_sigaction, iSignal, &byDefault, nullptr, sizeof(uint64_t));
    }
  }
  if (pPlan->bNewSession) ::syscall(SYS_setsid);
  if (pPlan->bCloseOtherFds && ::syscall(SYS_close_range, 3u, ~0u, 0u) != 0) {
    for (int iFd = 3; iFd < 65536; ++iFd) ::syscall(SYS_close, iFd);
  }
  const uint64_t iNoSignals = 0;
  ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &iNoSignals, nullptr, sizeof(uint64_t));
  ::syscall(SYS_execve, pPlan->pszProgram, pPlan->ppArgv, pPlan->ppEnv);
  pPlan->iErrno = errno != 0 ? errno : ENOEXEC;
  ::syscall(SYS_exit_group, 127);
  return 127;
}

// Waits for the child behind the pidfd and reaps it; its wait status, or -1 when it is no
// child of ours any more (a host reaped it).
int ReapByPidFd(int iPidFd) {
  siginfo_t info{};
  int r;
  do {
    r = ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(iPidFd), &info, WEXITED);
  } while (r < 0 && errno == EINTR);
  if (r < 0 || info.si_pid == 0) return -1;
  return info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
}

// Creates the child and its pidfd in one call, and waits (as vfork does) until it has started
// the program or failed to. The child's pid, or -1 with nothing left running.
pid_t CloneChild(SChildPlan* pPlan, int* pPidFd) {
  void* pStack = ::mmap(nullptr, kChildStack, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (pStack == MAP_FAILED) return -1;
  sigset_t all;
  sigset_t saved;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &saved);
  const int iSavedErrno = errno;
  int iPidFd = -1;
  const pid_t pid = ::__clone(&ChildMain, static_cast<char*>(pStack) + kChildStack,
                              CLONE_VM | CLONE_VFORK | CLONE_PIDFD | SIGCHLD, pPlan, &iPidFd);
  errno = iSavedErrno;
  ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  ::munmap(pStack, kChildStack);
  if (pid < 0) return -1;
  // Descriptor 0 would read as a null handle: move it out of the way.
  const int iMoved = iPidFd == 0 ? ::fcntl(iPidFd, F_DUPFD_CLOEXEC, 3) : iPidFd;
  if (pPlan->iErrno != 0 || iMoved < 0) {
    ::syscall(SYS_pidfd_send_signal, iPidFd, SIGKILL, nullptr, 0);
    ReapByPidFd(iPidFd);
    ::close(iPidFd);
    return -1;
  }
  if (iMoved != iPidFd) ::close(iPidFd);
  *pPidFd = iMoved;
  return pid;
}

}  // namespace

std::string FindProgram(const std::string& argv0, const std::vector<std::string>& searchDirs) {
  if (argv0.empty()) return std::string();
  if (argv0.find('/') != std::string::npos) return IsExecutableFile(argv0) ? argv0 : std::string();
  const std::vector<std::string> dirs = searchDirs.empty() ? SearchPath() : searchDirs;
  for (const std::string& dir : dirs) {
    std::string candidate = dir + "/" + argv0;
    if (IsExecutableFile(candidate)) return candidate;
  }
  return std::string();
}

bool SpawnProcess(const SSpawnOptions& options, int* pPid, int* pPidFd) {
  if (options.argv.empty() || pPid == nullptr || pPidFd == nullptr) return false;
  const std::string program = FindProgram(options.argv[0], options.searchDirs);
  if (program.empty()) return false;
  std::vector<std::string> args = options.argv;
  std::vector<std::string> env = ChildEnvironment(options);
  std::vector<char*> cargs = CStrings(args);
  std::vector<char*> cenv = CStrings(env);
  SChildPlan plan{program.c_str(),        cargs.data(),        cenv.data(),
                  options.bCloseOtherFds, options.bNewSession, 0};
  int iPidFd = -1;
  const pid_t pid = CloneChild(&plan, &iPidFd);
  if (pid < 0) return false;
  *pPid = pid;
  *pPidFd = iPidFd;
  return true;
}

int RunProgram(const SSpawnOptions& options) {
  int iPid = -1;
  int iPidFd = -1;
  if (!SpawnProcess(options, &iPid, &iPidFd)) return 127;
  const int iCode = ReapByPidFd(iPidFd);
  ::close(iPidFd);
  return iCode < 0 ? 127 : iCode;
}

void WriteStandardErrorLine(const std::string& text) {
  iovec parts[2] = {{const_cast<char*>(text.data()), text.size()}, {const_cast<char*>("\n"), 1}};
  ssize_t r;
  do {
    r = ::writev(STDERR_FILENO, parts, 2);
  } while (r < 0 && errno == EINTR);
}

}  // namespace Base::platform
