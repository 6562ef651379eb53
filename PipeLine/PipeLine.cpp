#include <cstdint>
#include <functional>

#include "Text/LogLine.h"
#include "PipeLine/PipeLineImpl.h"
#include "platform/tilo.h"

namespace Base {

namespace {

constexpr const char* kTrace = "KodecTrace";
constexpr const char* kDebug = "KodecDebug";
constexpr unsigned kRetryPauseMs = 10;

}  // namespace

// ---- CPipeLine ------------------------------------------------------------------------------

CPipeLine::CPipeLine(CPipeLineImpl* impl) : m_pImpl(impl) {}

CPipeLine::CPipeLine(const CPipeLine& other) : m_pImpl(other.m_pImpl) {
  if (m_pImpl != nullptr) m_pImpl->m_iShareCount.fetch_add(1);
}

CPipeLine& CPipeLine::operator=(const CPipeLine& other) {
  if (other.m_pImpl != nullptr) other.m_pImpl->m_iShareCount.fetch_add(1);
  CPipeLineImpl* pOld = m_pImpl;
  m_pImpl = other.m_pImpl;
  if (pOld != nullptr && pOld->m_iShareCount.fetch_sub(1) == 1) {
    pOld->Close();
    delete pOld;
  }
  return *this;
}

CPipeLine::~CPipeLine() {
  if (m_pImpl != nullptr && m_pImpl->m_iShareCount.fetch_sub(1) == 1) {
    m_pImpl->Close();
    delete m_pImpl;
  }
  m_pImpl = nullptr;
}

bool CPipeLine::Connect() { return m_pImpl != nullptr && m_pImpl->Connect(); }

bool CPipeLine::IsConnect() const { return m_pImpl != nullptr && m_pImpl->IsConnect(); }

void CPipeLine::Close() {
  if (m_pImpl != nullptr) m_pImpl->Close();
}

void CPipeLine::Read() {
  if (m_pImpl != nullptr) m_pImpl->Read();
}

std::string CPipeLine::PipeName() const {
  return m_pImpl != nullptr ? m_pImpl->m_strPipeName : std::string();
}

// ---- CPipeLineImpl --------------------------------------------------------------------------

CPipeLine::CPipeLineImpl::CPipeLineImpl(const std::string& name, CPipeLine::Mode mode)
    : m_hPipe(INVALID_HANDLE_VALUE),
      m_strPipeName(name),
      m_eMode(mode),
      m_nReadBufSize(0),
      m_bStop(false),
      m_iShareCount(1) {}

// The concrete destructor has closed already (the receive thread must not outlive the concrete
// part it calls into); the channel and buffers go with the members.
CPipeLine::CPipeLineImpl::~CPipeLineImpl() = default;

char* CPipeLine::CPipeLineImpl::ReceiveTarget(size_t* pSize, bool* pWaitAll) {
  *pSize = m_nReadBufSize;
  *pWaitAll = false;
  return m_pReadBuf.get();
}

void CPipeLine::CPipeLineImpl::AllocateReadBuffer(uint32_t nSize) {
  m_nReadBufSize = nSize;
  m_pReadBuf.reset(new char[nSize]);
  TILO_ZeroMemory(m_pReadBuf.get(), nSize);
}

void CPipeLine::CPipeLineImpl::AdoptChannel() { m_hPipe = m_channel.NativeHandle(); }

bool CPipeLine::CPipeLineImpl::Connect() {
  if (m_hPipe == INVALID_HANDLE_VALUE) return false;
  if (m_eMode != CPipeLine::SERVER_SIDE) return false;
  return ServerSideConnect();
}

bool CPipeLine::CPipeLineImpl::IsConnect() const { return m_hPipe != INVALID_HANDLE_VALUE; }

// A closed channel still makes its read, which fails at once and is logged as failed.
void CPipeLine::CPipeLineImpl::Read() {
  if (!m_pReadBuf) return;
  for (;;) {
    size_t nSize = 0;
    bool bWaitAll = false;
    char* pTarget = ReceiveTarget(&nSize, &bWaitAll);
    BASE_LOG_LINE(2, kDebug, "Base::CPipeLine::CPipeLineImpl::Read", 220,
                  "ReadFile start. m_strPipeName:%s, m_hPipe:%p.", m_strPipeName.c_str(), m_hPipe);
    const platform::PipeIoResult result = m_channel.Read(pTarget, nSize, bWaitAll);
    const bool bOk = result.eStatus == platform::PipeIoStatus::kOk;
    BASE_LOG_LINE(2, kDebug, "Base::CPipeLine::CPipeLineImpl::Read", 222,
                  "ReadFile end.bOK:%d, buffRead:%lu, m_strPipeName:%s, m_hPipe:%p.", bOk ? 1 : 0,
                  static_cast<unsigned long>(result.nBytes), m_strPipeName.c_str(), m_hPipe);
    if (!bOk) return;
    if (result.nBytes > 0) {
      DoReceiveData(pTarget, result.nBytes);
      return;
    }
  }
}

void CPipeLine::CPipeLineImpl::StartReceiveThread() {
  m_bStop.store(false);
  std::function<void()> body = std::bind(&CPipeLineImpl::AsynReceiveData, this);
  std::thread receiver(body);
  m_threadReceive = std::move(receiver);
}

void CPipeLine::CPipeLineImpl::AsynReceiveData() {
  if (m_pReadBuf) TILO_ZeroMemory(m_pReadBuf.get(), m_nReadBufSize);
  for (;;) {
    if (m_bStop.load() || m_hPipe == INVALID_HANDLE_VALUE) break;
    size_t nSize = 0;
    bool bWaitAll = false;
    char* pTarget = ReceiveTarget(&nSize, &bWaitAll);
    BASE_LOG_LINE(1, kTrace, "Base::CPipeLine::CPipeLineImpl::AsynReceiveData", 307,
                  "ReadFile start. m_strPipeName:%s, m_hPipe:%p.", m_strPipeName.c_str(), m_hPipe);
    const platform::PipeIoResult result = m_channel.Read(pTarget, nSize, bWaitAll);
    const bool bOk = result.eStatus == platform::PipeIoStatus::kOk;
    BASE_LOG_LINE(1, kTrace, "Base::CPipeLine::CPipeLineImpl::AsynReceiveData", 309,
                  "ReadFile end. bOK:%d, m_strPipeName:%s, m_hPipe:%p.", bOk ? 1 : 0,
                  m_strPipeName.c_str(), m_hPipe);
    if (bOk) {
      if (result.nBytes > 0) DoReceiveData(pTarget, result.nBytes);
      continue;
    }
    if (result.eStatus == platform::PipeIoStatus::kClosed ||
        result.eStatus == platform::PipeIoStatus::kInvalid)
      break;
    // A cancelled read comes back here; the next pass sees m_bStop.
    TILO_Sleep(kRetryPauseMs);
  }
  OnReceiveEnd();
}

void CPipeLine::CPipeLineImpl::WaitForThread() {
  BASE_LOG_LINE(1, kTrace, "Base::CPipeLine::CPipeLineImpl::WaitForThread", 184,
                "[m_hPipe=%p]CPipeLine::CPipeLineImpl::WaitForThread called.", m_hPipe);
  m_bStop.store(true);
  // The cancel is permanent, so a read the thread starts after it returns at once too.
  if (m_hPipe != INVALID_HANDLE_VALUE) m_channel.Cancel();
  if (m_threadReceive.joinable()) m_threadReceive.join();
  BASE_LOG_LINE(1, kTrace, "Base::CPipeLine::CPipeLineImpl::WaitForThread", 196,
                "[m_hPipe=%p]CPipeLine::CPipeLineImpl::WaitForThread end.", m_hPipe);
}

void CPipeLine::CPipeLineImpl::Close() {
  WaitForThread();
  if (m_hPipe == INVALID_HANDLE_VALUE) return;
  BASE_LOG_LINE(1, kTrace, "Base::CPipeLine::CPipeLineImpl::Close", 163,
                "CancelIoEx called in CPipeLine::CPipeLineImpl::Close. m_strPipeName:%s, "
                "m_hPipe:%p.",
                m_strPipeName.c_str(), m_hPipe);
  m_channel.Cancel();
  BASE_LOG_LINE(1, kTrace, "Base::CPipeLine::CPipeLineImpl::Close", 165,
                "CancelIoEx end in CPipeLine::CPipeLineImpl::Close. m_strPipeName:%s, m_hPipe:%p.",
                m_strPipeName.c_str(), m_hPipe);
  m_channel.Close();
  BASE_LOG_LINE(1, kTrace, "Base::CPipeLine::CPipeLineImpl::Close", 167,
                "CloseHandle called in CPipeLine::CPipeLineImpl::Close. m_strPipeName:%s.",
                m_strPipeName.c_str());
  m_hPipe = INVALID_HANDLE_VALUE;
}

}  // namespace Base
