// The pipe channel as a Win32 named pipe with one instance. Every call runs overlapped and waits
// for its completion or for the channel's cancel event, so a cancel stops a blocked call at once
// and every call made after it, whichever thread started it.
//
// Two spans leave in one WriteFile: a reader that waits for data takes what one write brought, so
// a header written on its own would reach it alone, and each call is a round trip to the system.
#include <windows.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "platform/PipeChannel.h"
#include "platform/win/PipeSecurity.h"
#include "platform/win/UniqueHandle.h"

namespace Base::platform {

namespace {

constexpr DWORD kBufferSize = 8192;
constexpr DWORD kDefaultTimeoutMs = 5000;
constexpr DWORD kMaxChunk = 0x40000000;
// Two spans up to this size together are joined for one write; longer ones go out one by one.
constexpr size_t kMaxJoined = size_t{1} << 20;

bool IsPeerGone(DWORD dwError) {
  return dwError == ERROR_BROKEN_PIPE || dwError == ERROR_PIPE_NOT_CONNECTED ||
         dwError == ERROR_NO_DATA;
}

DWORD ChunkOf(size_t nSize) { return nSize > kMaxChunk ? kMaxChunk : static_cast<DWORD>(nSize); }

}  // namespace

struct CPipeChannel::CState {
  CUniqueHandle pipe{INVALID_HANDLE_VALUE};
  // Manual reset: once set it stays set, so every later wait ends at once too.
  CUniqueHandle cancelEvent{::CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  // One completion event per direction: a read and a write may run on two threads at once.
  CUniqueHandle readEvent{::CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  CUniqueHandle writeEvent{::CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  std::atomic<bool> bCancelled{false};
  PipeChannelType eType = PipeChannelType::kStream;
  bool bConnected = false;
  // Where two spans are joined; it keeps the largest size a write needed.
  std::vector<char> joined;

  bool IsOpen() const { return pipe.IsValid(); }
  bool HasEvents() const {
    return cancelEvent.IsValid() && readEvent.IsValid() && writeEvent.IsValid();
  }
  void Adopt(HANDLE hPipe, PipeChannelType eChannelType, bool bIsConnected) {
    pipe.Reset(hPipe);
    eType = eChannelType;
    bConnected = bIsConnected;
    bCancelled.store(false);
    ::ResetEvent(cancelEvent.Get());
  }

  // Finishes an overlapped call that bStarted says was issued: waits for it, or for a cancel,
  // which then stops it. ERROR_SUCCESS with *pBytes, or the call's error.
  DWORD Complete(OVERLAPPED* pOverlapped, BOOL bStarted, DWORD* pBytes) {
    *pBytes = 0;
    if (!bStarted) {
      const DWORD dwError = ::GetLastError();
      if (dwError != ERROR_IO_PENDING) return dwError;
      HANDLE waits[2] = {pOverlapped->hEvent, cancelEvent.Get()};
      if (::WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0)
        ::CancelIoEx(pipe.Get(), pOverlapped);
    }
    // A call that completed before the cancel took effect keeps its bytes: nothing read is lost.
    if (!::GetOverlappedResult(pipe.Get(), pOverlapped, pBytes, TRUE)) return ::GetLastError();
    return ERROR_SUCCESS;
  }

  PipeIoResult Failure(DWORD dwError, size_t nBytes) const {
    if (bCancelled.load() || dwError == ERROR_OPERATION_ABORTED)
      return {PipeIoStatus::kCancelled, nBytes};
    if (IsPeerGone(dwError)) return {PipeIoStatus::kClosed, nBytes};
    if (dwError == ERROR_INVALID_HANDLE) return {PipeIoStatus::kInvalid, nBytes};
    return {PipeIoStatus::kError, nBytes};
  }

  // One ReadFile into the buffer; ERROR_MORE_DATA when a message did not fit.
  DWORD ReadOnce(void* pBuffer, size_t nSize, DWORD* pBytes) {
    // ReadFile and WriteFile reset the event themselves when the call starts.
    OVERLAPPED overlapped{};
    overlapped.hEvent = readEvent.Get();
    const BOOL bOk = ::ReadFile(pipe.Get(), pBuffer, ChunkOf(nSize), nullptr, &overlapped);
    return Complete(&overlapped, bOk, pBytes);
  }

  DWORD WriteOnce(const void* pData, size_t nSize, DWORD* pBytes) {
    OVERLAPPED overlapped{};
    overlapped.hEvent = writeEvent.Get();
    const BOOL bOk = ::WriteFile(pipe.Get(), pData, ChunkOf(nSize), nullptr, &overlapped);
    return Complete(&overlapped, bOk, pBytes);
  }

  // Reads and drops the rest of a message that did not fit the caller's buffer.
  void DiscardRestOfMessage() {
    char scratch[kBufferSize];
    DWORD dwBytes = 0;
    while (ReadOnce(scratch, sizeof(scratch), &dwBytes) == ERROR_MORE_DATA) {
    }
  }

  // The two spans one after the other in `joined`; the first span alone when there is no second.
  const char* Join(const void* pFirst, size_t nFirst, const void* pSecond, size_t nSecond) {
    if (nSecond == 0) return static_cast<const char*>(pFirst);
    if (joined.size() < nFirst + nSecond) joined.resize(nFirst + nSecond);
    if (nFirst > 0) std::memcpy(joined.data(), pFirst, nFirst);
    std::memcpy(joined.data() + nFirst, pSecond, nSecond);
    return joined.data();
  }

  // Writes every byte of one span; false with the error in *pError.
  bool WriteAll(const char* p, size_t nSize, size_t* pSent, DWORD* pError) {
    while (nSize > 0) {
      DWORD dwBytes = 0;
      *pError = WriteOnce(p, nSize, &dwBytes);
      if (*pError != ERROR_SUCCESS) return false;
      if (dwBytes == 0) {
        *pError = ERROR_WRITE_FAULT;
        return false;
      }
      p += dwBytes;
      nSize -= dwBytes;
      *pSent += dwBytes;
    }
    return true;
  }
};

CPipeChannel::CPipeChannel() : m_pState(new CState) {}

CPipeChannel::~CPipeChannel() { Close(); }

bool CPipeChannel::Create(const std::string& strPipeName, PipeChannelType eType) {
  if (m_pState->IsOpen() || !m_pState->HasEvents()) return false;
  const bool bMessage = eType == PipeChannelType::kMessage;
  // One instance, and only if no other server has the name: a second server fails.
  const DWORD dwOpenMode = (bMessage ? PIPE_ACCESS_DUPLEX : PIPE_ACCESS_OUTBOUND) |
                           FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED;
  // Only this machine's clients: a pipe's name is reachable from the network otherwise.
  const DWORD dwPipeMode = (bMessage ? PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE : PIPE_TYPE_BYTE) |
                           PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS;
  // Only this user and the system may open it; without a list of our own, anyone may read it.
  CPipeSecurity security;
  if (security.Attributes() == nullptr) return false;
  HANDLE hPipe = ::CreateNamedPipeA(strPipeName.c_str(), dwOpenMode, dwPipeMode, 1, kBufferSize,
                                    kBufferSize, kDefaultTimeoutMs, security.Attributes());
  if (hPipe == INVALID_HANDLE_VALUE) return false;
  m_pState->Adopt(hPipe, eType, false);
  return true;
}

PipeOpenStatus CPipeChannel::Open(const std::string& strPipeName, PipeChannelType eType) {
  if (m_pState->IsOpen() || !m_pState->HasEvents()) return PipeOpenStatus::kError;
  const bool bMessage = eType == PipeChannelType::kMessage;
  // Identification only: the server may learn who we are but not act as us.
  HANDLE hPipe = ::CreateFileA(
      strPipeName.c_str(), bMessage ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ, 0, nullptr,
      OPEN_EXISTING, SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION | FILE_FLAG_OVERLAPPED,
      nullptr);
  if (hPipe == INVALID_HANDLE_VALUE) {
    const DWORD dwError = ::GetLastError();
    if (dwError == ERROR_PIPE_BUSY) return PipeOpenStatus::kBusy;
    if (dwError == ERROR_FILE_NOT_FOUND || dwError == ERROR_PATH_NOT_FOUND)
      return PipeOpenStatus::kNoServer;
    return PipeOpenStatus::kError;
  }
  // A client's handle starts in byte read mode, where one read may take several messages.
  DWORD dwMode = PIPE_READMODE_MESSAGE;
  if (bMessage && !::SetNamedPipeHandleState(hPipe, &dwMode, nullptr, nullptr)) {
    ::CloseHandle(hPipe);
    return PipeOpenStatus::kError;
  }
  m_pState->Adopt(hPipe, eType, true);
  return PipeOpenStatus::kOpened;
}

bool CPipeChannel::WaitForFreeInstance(const std::string& strPipeName, uint32_t nTimeoutMs) {
  // The system reads 0 as the server's default time-out and all bits set as no limit.
  const DWORD dwTimeoutMs =
      nTimeoutMs == 0 ? 1 : (nTimeoutMs == NMPWAIT_WAIT_FOREVER ? nTimeoutMs - 1 : nTimeoutMs);
  return ::WaitNamedPipeA(strPipeName.c_str(), dwTimeoutMs) != FALSE;
}

bool CPipeChannel::Accept() {
  CState& state = *m_pState;
  if (!state.IsOpen() || state.bCancelled.load()) return false;
  if (state.bConnected) return true;
  OVERLAPPED overlapped{};
  overlapped.hEvent = state.readEvent.Get();
  ::ResetEvent(overlapped.hEvent);
  const BOOL bOk = ::ConnectNamedPipe(state.pipe.Get(), &overlapped);
  const DWORD dwStartError = bOk ? ERROR_SUCCESS : ::GetLastError();
  // A client that opened the pipe before this call (and may even have closed it again, leaving
  // its messages behind) is this server's client.
  if (dwStartError == ERROR_PIPE_CONNECTED || dwStartError == ERROR_NO_DATA) {
    state.bConnected = true;
    return !state.bCancelled.load();
  }
  DWORD dwBytes = 0;
  ::SetLastError(dwStartError);
  if (state.Complete(&overlapped, bOk, &dwBytes) != ERROR_SUCCESS || state.bCancelled.load())
    return false;
  state.bConnected = true;
  return true;
}

PipeIoResult CPipeChannel::Read(void* pBuffer, size_t nSize, bool bWaitAll) {
  CState& state = *m_pState;
  if (!state.IsOpen()) return {PipeIoStatus::kInvalid, 0};
  if (state.bCancelled.load()) return {PipeIoStatus::kCancelled, 0};
  if (!state.bConnected) return {PipeIoStatus::kError, 0};
  const bool bMessage = state.eType == PipeChannelType::kMessage;
  char* p = static_cast<char*>(pBuffer);
  size_t nDone = 0;
  do {
    DWORD dwBytes = 0;
    const DWORD dwError = state.ReadOnce(p + nDone, nSize - nDone, &dwBytes);
    if (bMessage && dwError == ERROR_MORE_DATA) {
      state.DiscardRestOfMessage();
      return {PipeIoStatus::kTooLarge, 0};
    }
    if (dwError != ERROR_SUCCESS) {
      // Bytes that arrived before the peer went or the cancel came are handed over first.
      if (nDone > 0) return {PipeIoStatus::kOk, nDone};
      return state.Failure(dwError, 0);
    }
    nDone += dwBytes;
  } while (!bMessage && bWaitAll && nDone < nSize);
  return {PipeIoStatus::kOk, nDone};
}

PipeIoResult CPipeChannel::Write(const void* pFirst, size_t nFirst, const void* pSecond,
                                 size_t nSecond) {
  CState& state = *m_pState;
  if (!state.IsOpen()) return {PipeIoStatus::kInvalid, 0};
  if (state.bCancelled.load()) return {PipeIoStatus::kCancelled, 0};
  if (!state.bConnected) return {PipeIoStatus::kError, 0};
  size_t nSent = 0;
  DWORD dwError = ERROR_SUCCESS;
  if (state.eType == PipeChannelType::kMessage) {
    // One write is one message: two spans go out joined.
    DWORD dwBytes = 0;
    dwError =
        state.WriteOnce(state.Join(pFirst, nFirst, pSecond, nSecond), nFirst + nSecond, &dwBytes);
    if (dwError != ERROR_SUCCESS) return state.Failure(dwError, 0);
    return {PipeIoStatus::kOk, dwBytes};
  }
  if (nFirst + nSecond <= kMaxJoined) {
    if (!state.WriteAll(state.Join(pFirst, nFirst, pSecond, nSecond), nFirst + nSecond, &nSent,
                        &dwError))
      return state.Failure(dwError, nSent);
    return {PipeIoStatus::kOk, nSent};
  }
  if (!state.WriteAll(static_cast<const char*>(pFirst), nFirst, &nSent, &dwError) ||
      !state.WriteAll(static_cast<const char*>(pSecond), nSecond, &nSent, &dwError)) {
    return state.Failure(dwError, nSent);
  }
  return {PipeIoStatus::kOk, nSent};
}

// The peer sees the end when the handle closes (Close()): disconnecting here would throw away
// what the peer has not read yet.
void CPipeChannel::Cancel() {
  CState& state = *m_pState;
  state.bCancelled.store(true);
  if (state.cancelEvent.IsValid()) ::SetEvent(state.cancelEvent.Get());
  if (state.IsOpen()) ::CancelIoEx(state.pipe.Get(), nullptr);
}

void CPipeChannel::Close() {
  m_pState->pipe.Reset(INVALID_HANDLE_VALUE);
  m_pState->bConnected = false;
}

bool CPipeChannel::IsOpen() const { return m_pState->IsOpen(); }

HANDLE CPipeChannel::NativeHandle() const {
  return m_pState->IsOpen() ? m_pState->pipe.Get() : INVALID_HANDLE_VALUE;
}

}  // namespace Base::platform
