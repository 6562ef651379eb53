// Registers of the threads that did not crash. Reading another thread's registers needs
// ptrace, which a process cannot do to itself; instead each thread is sent a signal whose
// handler copies the registers from its own signal frame into a slot prepared for it, then
// parks there so that its stack stays as it was.
#include "platform/posix/CrashHandlerThreads.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/CrashHandler.h"

namespace Base::platform::crash {

namespace {

struct CaptureTable {
  ThreadRecord* pRecords;
  size_t iCount;
};

CaptureTable g_table;
CaptureTable* g_pTable = nullptr;  // published with atomic built-ins while a dump runs
int g_iCaptureSignal = 0;

// Threads that crashed while another one writes the dump, with their fault contexts. A slot's
// context is stored before its thread id (atomic built-ins), which publishes it.
struct SecondaryCrash {
  int iTid;
  const ucontext_t* pContext;
};
constexpr size_t kSecondarySlots = 64;
SecondaryCrash g_secondary[kSecondarySlots];

// 0 while parked threads wait, 1 once they may go on; a futex word.
int g_iReleased = 0;

int Tid() { return static_cast<int>(::syscall(SYS_gettid)); }

const ucontext_t* SecondaryCrashContext(int iTid) {
  for (SecondaryCrash& slot : g_secondary) {
    if (__atomic_load_n(&slot.iTid, __ATOMIC_ACQUIRE) == iTid) return slot.pContext;
  }
  return nullptr;
}

void CaptureHandler(int, siginfo_t* pInfo, void* pContext);

// True when the capture signal still runs our handler: a host may have taken it since.
bool CaptureSignalIsOurs() {
  if (g_iCaptureSignal == 0) return false;
  struct sigaction current;
  if (::sigaction(g_iCaptureSignal, nullptr, &current) != 0) return false;
  return (current.sa_flags & SA_SIGINFO) != 0 && current.sa_sigaction == &CaptureHandler;
}

void StoreContext(ThreadRecord* pRecord, const ucontext_t* pContext) {
  std::memcpy(pRecord->gregs, pContext->uc_mcontext.gregs, sizeof(pRecord->gregs));
  pRecord->bHasFp = pContext->uc_mcontext.fpregs != nullptr;
  if (pRecord->bHasFp) std::memcpy(pRecord->fpregs, pContext->uc_mcontext.fpregs, 512);
}

void CaptureHandler(int, siginfo_t* pInfo, void* pContext) {
  const int iSavedErrno = errno;
  CaptureTable* pTable = __atomic_load_n(&g_pTable, __ATOMIC_ACQUIRE);
  // Only a request from inside this process while a dump runs counts.
  if (pTable == nullptr || pInfo->si_code != SI_TKILL || pInfo->si_pid != ::getpid()) {
    errno = iSavedErrno;
    return;
  }
  const int iTid = Tid();
  // A thread that crashed itself is recorded at its own fault, not where it waits.
  const ucontext_t* pFault = SecondaryCrashContext(iTid);
  for (size_t i = 0; i < pTable->iCount; ++i) {
    ThreadRecord* pRecord = &pTable->pRecords[i];
    if (__atomic_load_n(&pRecord->iMatchTid, __ATOMIC_ACQUIRE) != iTid) continue;
    StoreContext(pRecord, pFault != nullptr ? pFault : static_cast<const ucontext_t*>(pContext));
    __atomic_store_n(&pRecord->iState, 1, __ATOMIC_RELEASE);
    ParkUntilReleased();
    break;
  }
  errno = iSavedErrno;
}

int64_t NowMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool ParseTid(const char* pszName, int* pTid) {
  if (*pszName < '0' || *pszName > '9') return false;
  int iValue = 0;
  for (; *pszName != '\0'; ++pszName) {
    if (*pszName < '0' || *pszName > '9') return false;
    iValue = iValue * 10 + (*pszName - '0');
  }
  *pTid = iValue;
  return true;
}

// "nr arg1 .. arg6 sp pc" of a thread blocked in a system call; false otherwise.
bool ReadSyscallPointers(int iTid, uint64_t* pSp, uint64_t* pPc) {
  char szPath[64] = "/proc/self/task/";
  char* p = szPath + std::strlen(szPath);
  char szDigits[16];
  int n = 0;
  for (int v = iTid; v > 0 && n < 15; v /= 10) szDigits[n++] = static_cast<char>('0' + v % 10);
  while (n > 0) *p++ = szDigits[--n];
  std::strcpy(p, "/syscall");
  int iFd = ::open(szPath, O_RDONLY | O_CLOEXEC);
  if (iFd < 0) return false;
  char szText[256];
  ssize_t iLen = ::read(iFd, szText, sizeof(szText) - 1);
  ::close(iFd);
  if (iLen <= 0) return false;
  szText[iLen] = '\0';
  // Fields are separated by single spaces; sp and pc are the 8th and 9th.
  uint64_t values[9] = {};
  int iField = 0;
  const char* q = szText;
  while (iField < 9 && *q != '\0' && *q != '\n') {
    if (*q == '-') return false;  // "-1 sp pc": not in a system call we can describe
    if (q[0] == '0' && q[1] == 'x') q += 2;
    uint64_t v = 0;
    bool bHex = iField > 0;
    for (; *q != '\0' && *q != ' ' && *q != '\n'; ++q) {
      const char c = *q;
      const int d = c >= '0' && c <= '9'                     ? c - '0'
                    : (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10
                                                             : -1;
      if (d < 0 || (!bHex && d > 9)) return false;
      v = v * (bHex ? 16 : 10) + static_cast<uint64_t>(d);
    }
    values[iField++] = v;
    if (*q == ' ') ++q;
  }
  if (iField < 9) return false;
  *pSp = values[7];
  *pPc = values[8];
  return true;
}

}  // namespace

int CaptureSignal() { return g_iCaptureSignal; }

bool InstallCaptureHandler() {
  sigset_t blocked;
  sigemptyset(&blocked);
  ::pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
  struct sigaction action;
  std::memset(&action, 0, sizeof(action));
  action.sa_sigaction = &CaptureHandler;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
  sigfillset(&action.sa_mask);
  // SIGRTMIN and above are clear of the signals the C library keeps for itself; hosts tend to
  // count from there, so the search starts at the other end.
  for (int iSignal = SIGRTMAX; iSignal >= SIGRTMIN; --iSignal) {
    struct sigaction current;
    if (::sigaction(iSignal, nullptr, &current) != 0) continue;
    if (current.sa_handler != SIG_DFL || sigismember(&blocked, iSignal) == 1) continue;
    if (::sigaction(iSignal, &action, nullptr) != 0) continue;
    g_iCaptureSignal = iSignal;
    return true;
  }
  return false;
}

void NoteSecondaryCrash(int iTid, const ucontext_t* pContext) {
  for (SecondaryCrash& slot : g_secondary) {
    int iFree = 0;
    if (__atomic_load_n(&slot.iTid, __ATOMIC_ACQUIRE) != 0) continue;
    // Claim the slot with -1, then publish the context with the thread id.
    if (!__atomic_compare_exchange_n(&slot.iTid, &iFree, -1, false, __ATOMIC_ACQ_REL,
                                     __ATOMIC_ACQUIRE)) {
      continue;
    }
    slot.pContext = pContext;
    __atomic_store_n(&slot.iTid, iTid, __ATOMIC_RELEASE);
    return;
  }
}

void ParkUntilReleased() {
  while (__atomic_load_n(&g_iReleased, __ATOMIC_ACQUIRE) == 0) {
    ::syscall(SYS_futex, &g_iReleased, FUTEX_WAIT_PRIVATE, 0, nullptr, nullptr, 0);
  }
}

void ReleaseParkedThreads() {
  __atomic_store_n(&g_iReleased, 1, __ATOMIC_RELEASE);
  ::syscall(SYS_futex, &g_iReleased, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

size_t CaptureThreads(int iSelfTid, const ucontext_t* pSelf, int iTimeoutMs,
                      ThreadRecord** ppRecords) {
  *ppRecords = nullptr;
  size_t iListed = 0;
  {
    CSafeDirReader reader("/proc/self/task");
    const char* pszName = nullptr;
    int64_t iMtime = 0;
    int iTid = 0;
    while (reader.Next(&pszName, &iMtime)) {
      if (ParseTid(pszName, &iTid)) ++iListed;
    }
  }
  // Room for threads started while we list, and for the crashing thread itself.
  const size_t iCapacity = iListed + 16;
  auto* pRecords = static_cast<ThreadRecord*>(SafeMapMemory(iCapacity * sizeof(ThreadRecord)));
  if (pRecords == nullptr) return 0;
  size_t iCount = 0;
  pRecords[iCount].iTid = iSelfTid;
  pRecords[iCount].iMatchTid = -1;
  StoreContext(&pRecords[iCount], pSelf);
  pRecords[iCount].iState = 1;
  pRecords[iCount].bHasContext = true;
  ++iCount;
  {
    CSafeDirReader reader("/proc/self/task");
    const char* pszName = nullptr;
    int64_t iMtime = 0;
    int iTid = 0;
    while (iCount < iCapacity && reader.Next(&pszName, &iMtime)) {
      if (!ParseTid(pszName, &iTid) || iTid == iSelfTid) continue;
      pRecords[iCount].iTid = iTid;
      pRecords[iCount++].iMatchTid = iTid;
    }
  }
  g_table.pRecords = pRecords;
  g_table.iCount = iCount;
  __atomic_store_n(&g_pTable, &g_table, __ATOMIC_RELEASE);

  const int iPid = ::getpid();
  const bool bAsk = CaptureSignalIsOurs();
  for (size_t i = 1; i < iCount; ++i) {
    if (!bAsk || ::syscall(SYS_tgkill, iPid, pRecords[i].iTid, g_iCaptureSignal) != 0) {
      pRecords[i].iState = -1;  // gone already, or not to be asked
    }
  }
  const int64_t iDeadline = NowMs() + iTimeoutMs;
  for (;;) {
    bool bAll = true;
    for (size_t i = 1; i < iCount && bAll; ++i) {
      if (__atomic_load_n(&pRecords[i].iState, __ATOMIC_ACQUIRE) == 0) bAll = false;
    }
    if (bAll || NowMs() >= iDeadline) break;
    timespec ts{0, 1000000};
    ::nanosleep(&ts, nullptr);
  }
  // Close the slots of threads that did not answer. A thread that matched its slot just
  // before may still be storing; its registers are not used then.
  for (size_t i = 1; i < iCount; ++i) {
    ThreadRecord& record = pRecords[i];
    __atomic_store_n(&record.iMatchTid, -1, __ATOMIC_RELEASE);
    record.bHasContext = __atomic_load_n(&record.iState, __ATOMIC_ACQUIRE) == 1;
    if (record.bHasContext) continue;
    if (!ReadSyscallPointers(record.iTid, &record.iSp, &record.iPc)) record.iSp = record.iPc = 0;
  }
  *ppRecords = pRecords;
  return iCount;
}

}  // namespace Base::platform::crash
