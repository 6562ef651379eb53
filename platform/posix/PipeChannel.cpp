// The pipe channel over a local socket.
#include "platform/PipeChannel.h"

#include <cstdint>

#include "platform/posix/LocalSocket.h"

namespace Base::platform {

namespace {

LocalSocketType SocketTypeOf(PipeChannelType eType) {
  return eType == PipeChannelType::kMessage ? LocalSocketType::kMessage : LocalSocketType::kStream;
}

PipeIoResult ResultOf(const LocalIoResult& result) {
  switch (result.eStatus) {
    case LocalIoStatus::kOk:
      return {PipeIoStatus::kOk, result.nBytes};
    case LocalIoStatus::kClosed:
      return {PipeIoStatus::kClosed, result.nBytes};
    case LocalIoStatus::kCancelled:
      return {PipeIoStatus::kCancelled, result.nBytes};
    case LocalIoStatus::kTooLarge:
      return {PipeIoStatus::kTooLarge, result.nBytes};
    case LocalIoStatus::kInvalid:
      return {PipeIoStatus::kInvalid, result.nBytes};
    case LocalIoStatus::kError:
      break;
  }
  return {PipeIoStatus::kError, result.nBytes};
}

}  // namespace

struct CPipeChannel::CState {
  CLocalSocket socket;
  bool bStreamServer = false;
};

CPipeChannel::CPipeChannel() : m_pState(new CState) {}

CPipeChannel::~CPipeChannel() = default;

bool CPipeChannel::Create(const std::string& strPipeName, PipeChannelType eType) {
  if (!m_pState->socket.Listen(strPipeName, SocketTypeOf(eType))) return false;
  m_pState->bStreamServer = eType == PipeChannelType::kStream;
  return true;
}

PipeOpenStatus CPipeChannel::Open(const std::string& strPipeName, PipeChannelType eType) {
  switch (m_pState->socket.Connect(strPipeName, SocketTypeOf(eType))) {
    case LocalConnectStatus::kConnected:
      m_pState->bStreamServer = false;
      return PipeOpenStatus::kOpened;
    case LocalConnectStatus::kNoServer:
      return PipeOpenStatus::kNoServer;
    case LocalConnectStatus::kBusy:
      return PipeOpenStatus::kBusy;
    case LocalConnectStatus::kError:
      break;
  }
  return PipeOpenStatus::kError;
}

// A server's socket takes its one client and then goes: no instance ever comes free, so there is
// nothing to wait for.
bool CPipeChannel::WaitForFreeInstance(const std::string& /*strPipeName*/,
                                       uint32_t /*nTimeoutMs*/) {
  return false;
}

bool CPipeChannel::Accept() {
  if (!m_pState->socket.Accept()) return false;
  // A stream server's end only writes: a read fails at once instead of waiting.
  if (m_pState->bStreamServer) m_pState->socket.ShutdownReceive();
  return true;
}

PipeIoResult CPipeChannel::Read(void* pBuffer, size_t nSize, bool bWaitAll) {
  return ResultOf(m_pState->socket.Receive(pBuffer, nSize, bWaitAll));
}

PipeIoResult CPipeChannel::Write(const void* pFirst, size_t nFirst, const void* pSecond,
                                 size_t nSecond) {
  return ResultOf(m_pState->socket.Send(pFirst, nFirst, pSecond, nSecond));
}

void CPipeChannel::Cancel() { m_pState->socket.Cancel(); }

void CPipeChannel::Close() { m_pState->socket.Close(); }

bool CPipeChannel::IsOpen() const { return m_pState->socket.IsOpen(); }

HANDLE CPipeChannel::NativeHandle() const {
  if (!m_pState->socket.IsOpen()) return INVALID_HANDLE_VALUE;
  return reinterpret_cast<HANDLE>(static_cast<intptr_t>(m_pState->socket.Fd()));
}

}  // namespace Base::platform
