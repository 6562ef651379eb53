#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Text/LogLine.h"
#include "PipeLine/StreamPipeLineImpl.h"
#include "platform/tilo.h"

namespace Base {

namespace {

constexpr const char* kInfo = "KodecInfo";
constexpr const char* kTrace = "KodecTrace";
constexpr int64_t kBusyWaitMs = 100000;
constexpr unsigned kBusyPauseMs = 10;
constexpr int kEmptyBlockType = 2;

uint32_t ReadLength(const char* pHeader) {
  const auto* p = reinterpret_cast<const unsigned char*>(pHeader) + 4;
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void WriteHeader(char* pHeader, int type, uint32_t nPayload) {
  pHeader[0] = 'p';
  pHeader[1] = 'k';
  pHeader[2] = 'g';
  pHeader[3] = static_cast<char>(type & 0xFF);
  for (int i = 0; i < 4; ++i) pHeader[4 + i] = static_cast<char>((nPayload >> (8 * i)) & 0xFF);
}

}  // namespace

// ---- CStreamPipeLine ------------------------------------------------------------------------

CStreamPipeLine::CListener::~CListener() = default;

void CStreamPipeLine::CListener::OnReceiveEnd() {}

CStreamPipeLine::CStreamPipeLine(const std::string& name, CPipeLine::Mode mode, CListener* listener)
    : CPipeLine(new CStreamPipeLineImpl(name, mode, listener)) {}

CStreamPipeLine::CStreamPipeLine(const CStreamPipeLine& other) = default;

CStreamPipeLine& CStreamPipeLine::operator=(const CStreamPipeLine& other) = default;

CStreamPipeLine::~CStreamPipeLine() = default;

bool CStreamPipeLine::TransStream(int type, const char* data, size_t length) {
  // A channel of the other kind may arrive through the base class's assignment.
  auto* pImpl = dynamic_cast<CStreamPipeLineImpl*>(m_pImpl);
  return pImpl != nullptr && pImpl->TransStream(type, data, length);
}

// ---- CStreamPipeLineImpl --------------------------------------------------------------------

CStreamPipeLineImpl::CStreamPipeLineImpl(const std::string& name, CPipeLine::Mode mode,
                                         CStreamPipeLine::CListener* listener)
    : CPipeLineImpl(name, mode),
      m_pListener(listener),
      m_pSendBuf(new char[kBlockSize]),
      m_pAssembleBuf(new char[kAssembleSize]),
      m_nAssembleLen(0) {
  AllocateReadBuffer(kBlockSize);
  TILO_ZeroMemory(m_pSendBuf.get(), kBlockSize);
  TILO_ZeroMemory(m_pAssembleBuf.get(), kAssembleSize);
  CreatePipeLine();
}

CStreamPipeLineImpl::~CStreamPipeLineImpl() { Close(); }

void CStreamPipeLineImpl::CreatePipeLine() {
  if (m_eMode == CPipeLine::SERVER_SIDE) {
    m_channel.Create(m_strPipeName, platform::PipeChannelType::kStream);
    AdoptChannel();
    return;
  }
  // The server's one instance may be held by another client: wait for it to come free, up to
  // 100 seconds in all, and open it then. A missing server (or one gone meanwhile) ends the wait.
  const int64_t iStart = TILO_GetTimeTick64();
  for (;;) {
    const platform::PipeOpenStatus eStatus =
        m_channel.Open(m_strPipeName, platform::PipeChannelType::kStream);
    if (eStatus == platform::PipeOpenStatus::kOpened) break;
    const int64_t iWaitedMs = TILO_GetTimeTick64() - iStart;
    if (eStatus != platform::PipeOpenStatus::kBusy || iWaitedMs >= kBusyWaitMs) return;
    // Where an instance cannot be waited for, the pause keeps the retries from spinning.
    if (!platform::CPipeChannel::WaitForFreeInstance(
            m_strPipeName, static_cast<uint32_t>(kBusyWaitMs - iWaitedMs)))
      TILO_Sleep(kBusyPauseMs);
  }
  AdoptChannel();
  if (m_eMode != CPipeLine::CLIENT_SIDE) return;
  BASE_LOG_LINE(3, kInfo, "Base::CStreamPipeLineImpl::CreatePipeLine", 681,
                "CreatePipeLine pipe [%s] succ, the mode is %d.", m_strPipeName.c_str(),
                static_cast<int>(m_eMode));
  StartReceiveThread();
}

// The server's end only writes (the channel was created so): a read fails at once.
bool CStreamPipeLineImpl::ServerSideConnect() { return m_channel.Accept(); }

bool CStreamPipeLineImpl::WriteBlock(int type, const char* data, uint32_t nPayload,
                                     int iStartLine) {
  WriteHeader(m_pSendBuf.get(), type, nPayload);
  BASE_LOG_LINE(1, kTrace, "Base::CStreamPipeLineImpl::TransStream", iStartLine,
                "WriteFile start. m_hPipe:%p, dwBuffWrite:%lu, m_strPipeName:%s.", m_hPipe, 0ul,
                m_strPipeName.c_str());
  // Header and payload leave in one write, the payload straight from the caller's memory. The
  // client's end is opened for reading only: its writes fail.
  const platform::PipeIoResult result =
      m_eMode == CPipeLine::SERVER_SIDE
          ? m_channel.Write(m_pSendBuf.get(), kHeaderSize, data, nPayload)
          : platform::PipeIoResult{platform::PipeIoStatus::kError, 0};
  const bool bOk = result.eStatus == platform::PipeIoStatus::kOk;
  BASE_LOG_LINE(1, kTrace, "Base::CStreamPipeLineImpl::TransStream", iStartLine + 2,
                "WriteFile end. bOK:%d, m_hPipe:%p, dwBuffWrite:%lu, m_strPipeName:%s.",
                bOk ? 1 : 0, m_hPipe, static_cast<unsigned long>(result.nBytes),
                m_strPipeName.c_str());
  return bOk;
}

bool CStreamPipeLineImpl::TransStream(int type, const char* data, size_t length) {
  if (data == nullptr && length == kEmptyBlockRequest) return WriteBlock(type, nullptr, 0, 740);
  if (length == 0) return true;
  // Without bytes to copy nothing is sent. A length that counts as none in 32 signed bits (the
  // all-ones 64-bit value, which is not the empty-block request, for one) asks for nothing and
  // succeeds; any other length fails before anything reaches the peer.
  if (data == nullptr) return static_cast<int32_t>(static_cast<uint32_t>(length)) <= 0;
  // The count is unsigned all the way, so lengths of 2 GiB and more go out whole and in order.
  size_t nRemaining = length;
  while (nRemaining > 0) {
    const uint32_t nPayload =
        nRemaining + kHeaderSize <= kBlockSize ? static_cast<uint32_t>(nRemaining) : kMaxPayload;
    if (!WriteBlock(type, data + (length - nRemaining), nPayload, 764)) return false;
    nRemaining -= nPayload;
  }
  return true;
}

char* CStreamPipeLineImpl::ReceiveTarget(size_t* pSize, bool* pWaitAll) {
  // A read takes whatever the pipe holds, up to one block, wherever blocks end: the reads decide
  // when a pending block counts as incomplete (and is logged so). It lands right behind the
  // collected bytes when a whole block fits there; else in the read buffer, from which the
  // collection takes it, giving up what it holds if it would overflow.
  *pSize = kBlockSize;
  *pWaitAll = false;
  if (kAssembleSize - m_nAssembleLen >= kBlockSize) return m_pAssembleBuf.get() + m_nAssembleLen;
  return m_pReadBuf.get();
}

void CStreamPipeLineImpl::DoReceiveData(const char* data, size_t length) {
  if (m_pListener == nullptr) return;
  // Bytes the receive loop read in place are collected already.
  if (data == m_pAssembleBuf.get() + m_nAssembleLen && length <= kAssembleSize - m_nAssembleLen) {
    m_nAssembleLen += static_cast<uint32_t>(length);
    DeliverBlocks();
    return;
  }
  // Longer spans than one read brings are taken a read's worth at a time.
  while (length > 0) {
    const size_t nChunk = std::min<size_t>(length, kBlockSize);
    Collect(data, nChunk);
    DeliverBlocks();
    data += nChunk;
    length -= nChunk;
  }
}

void CStreamPipeLineImpl::Collect(const char* data, size_t length) {
  if (m_nAssembleLen + length > kAssembleSize) m_nAssembleLen = 0;
  std::memcpy(m_pAssembleBuf.get() + m_nAssembleLen, data, length);
  m_nAssembleLen += static_cast<uint32_t>(length);
}

void CStreamPipeLineImpl::DeliverBlocks() {
  const char* pBase = m_pAssembleBuf.get();
  const uint32_t nHeld = m_nAssembleLen;
  uint32_t nPos = 0;
  while (nHeld - nPos >= kHeaderSize) {
    const uint32_t nPayload = ReadLength(pBase + nPos);
    if (uint64_t{nPayload} > nHeld - nPos - kHeaderSize) break;
    if (nPayload == 0) {
      m_pListener->OnReceiveStream(kEmptyBlockType, nullptr, SIZE_MAX);
    } else {
      const int iType = static_cast<unsigned char>(pBase[nPos + 3]);
      m_pListener->OnReceiveStream(iType, pBase + nPos + kHeaderSize, nPayload);
    }
    nPos += kHeaderSize + nPayload;
  }
  if (nPos < nHeld) {
    BASE_LOG_LINE(3, kInfo, "Base::CStreamPipeLineImpl::DoReceiveData", 811,
                  "FindNext is failed.[%d]", static_cast<int>(nHeld));
    if (nPos > 0) std::memmove(m_pAssembleBuf.get(), pBase + nPos, nHeld - nPos);
  }
  m_nAssembleLen = nHeld - nPos;
}

void CStreamPipeLineImpl::OnReceiveEnd() {
  if (m_pListener != nullptr) m_pListener->OnReceiveEnd();
}

}  // namespace Base
