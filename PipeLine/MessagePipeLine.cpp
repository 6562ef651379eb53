#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Base/VpConfig.h"
#include "Text/LogLine.h"
#include "PipeLine/MessagePipeLineImpl.h"
#include "platform/tilo.h"

namespace Base {

namespace {

constexpr const char* kInfo = "KodecInfo";
constexpr const char* kDebug = "KodecDebug";
constexpr int kConnectAttempts = 40;
constexpr unsigned kAttemptPauseMs = 50;
constexpr uint32_t kInstanceWaitMs = 1000;

}  // namespace

// ---- CMessagePipeLine -----------------------------------------------------------------------

CMessagePipeLine::CListener::~CListener() = default;

void CMessagePipeLine::CListener::OnReceiveEnd() {}

CMessagePipeLine::CMessagePipeLine(const std::string& name, CPipeLine::Mode mode,
                                   CListener* listener)
    : CPipeLine(new CMessagePipeLineImpl(name, mode, listener)) {}

CMessagePipeLine::CMessagePipeLine(const CMessagePipeLine& other) = default;

CMessagePipeLine& CMessagePipeLine::operator=(const CMessagePipeLine& other) = default;

CMessagePipeLine::~CMessagePipeLine() = default;

bool CMessagePipeLine::TransMessage(const std::string& message) {
  // A test switch of the host: refuse the digital-zoom request so its failure path can be tried.
  if (CVpConfig::m_iReStartDpErrType == 1 && message.find("request") != std::string::npos &&
      message.find("enter_digital_zoom") != std::string::npos)
    return false;
  // A channel of the other kind may arrive through the base class's assignment.
  auto* pImpl = dynamic_cast<CMessagePipeLineImpl*>(m_pImpl);
  return pImpl != nullptr && pImpl->TransMessage(message);
}

// ---- CMessagePipeLineImpl -------------------------------------------------------------------

CMessagePipeLineImpl::CMessagePipeLineImpl(const std::string& name, CPipeLine::Mode mode,
                                           CMessagePipeLine::CListener* listener)
    : CPipeLineImpl(name, mode), m_pListener(listener) {
  AllocateReadBuffer(kMessageSize);
  CreatePipeLine();
}

CMessagePipeLineImpl::~CMessagePipeLineImpl() { Close(); }

void CMessagePipeLineImpl::CreatePipeLine() {
  if (m_eMode == CPipeLine::SERVER_SIDE) {
    m_channel.Create(m_strPipeName, platform::PipeChannelType::kMessage);
    AdoptChannel();
    return;
  }
  for (int i = 0; i < kConnectAttempts; ++i) {
    BASE_LOG_LINE(3, kInfo, "Base::CMessagePipeLineImpl::CreatePipeLine", 426,
                  "CreatePipeLine start");
    const platform::PipeOpenStatus eStatus =
        m_channel.Open(m_strPipeName, platform::PipeChannelType::kMessage);
    if (eStatus == platform::PipeOpenStatus::kOpened) {
      AdoptChannel();
      BASE_LOG_LINE(3, kInfo, "Base::CMessagePipeLineImpl::CreatePipeLine", 439,
                    "[m_strPipeName=%s, i=%d]CreatePipeLine succeed", m_strPipeName.c_str(), i);
      return;
    }
    BASE_LOG_LINE(3, kInfo, "Base::CMessagePipeLineImpl::CreatePipeLine", 442,
                  "[m_strPipeName=%s]CreatePipeLine failed,retry count=%d", m_strPipeName.c_str(),
                  i);
    // A busy pipe gives each attempt up to a second for its instance to come free; a missing one
    // has no instance to wait for, and the pause gives its server time to create it.
    if (eStatus == platform::PipeOpenStatus::kBusy &&
        platform::CPipeChannel::WaitForFreeInstance(m_strPipeName, kInstanceWaitMs))
      continue;
    BASE_LOG_LINE(3, kInfo, "Base::CMessagePipeLineImpl::CreatePipeLine", 447,
                  "WaitNamedPipeA timeout.The pipe name is [%s]", m_strPipeName.c_str());
    TILO_Sleep(kAttemptPauseMs);
  }
}

bool CMessagePipeLineImpl::ServerSideConnect() {
  // A client that connected before this call is accepted here too.
  if (!m_channel.Accept()) return false;
  BASE_LOG_LINE(3, kInfo, "Base::CMessagePipeLineImpl::ServerSideConnect", 503,
                "ConnectNamedPipe [%s] successfully.", m_strPipeName.c_str());
  return true;
}

bool CMessagePipeLineImpl::TransMessage(const std::string& message) {
  const size_t nText =
      ::strnlen(message.c_str(), std::min<size_t>(message.size(), kMessageSize - 1));
  // The message runs to the text's size plus its NUL; past the copied text it is all zeros.
  const size_t nWrite = std::min<size_t>(message.size() + 1, kMessageSize);
  char szBuffer[kMessageSize];
  const char* pMessage = message.c_str();
  // A text that fits whole and holds no NUL is that message already (c_str() ends in NUL).
  if (nText != message.size()) {
    std::memcpy(szBuffer, message.data(), nText);
    std::memset(szBuffer + nText, 0, nWrite - nText);
    pMessage = szBuffer;
  }
  BASE_LOG_LINE(2, kDebug, "Base::CMessagePipeLineImpl::TransMessage", 525,
                "m_hPipe:%p, p:%s, dwBuffWrite:%lu, m_strPipeName:%s, WriteFile start. ", m_hPipe,
                pMessage, 0ul, m_strPipeName.c_str());
  const platform::PipeIoResult result = m_channel.Write(pMessage, nWrite);
  const bool bOk = result.eStatus == platform::PipeIoStatus::kOk;
  BASE_LOG_LINE(2, kDebug, "Base::CMessagePipeLineImpl::TransMessage", 529,
                "bOK:%d, m_hPipe:%p, p:%s, dwBuffWrite:%lu, m_strPipeName:%s, WriteFile end. ",
                bOk ? 1 : 0, m_hPipe, pMessage, static_cast<unsigned long>(result.nBytes),
                m_strPipeName.c_str());
  return bOk;
}

char* CMessagePipeLineImpl::ReceiveTarget(size_t* pSize, bool* pWaitAll) {
  m_strReceived.resize(kMessageSize);
  *pSize = kMessageSize;
  *pWaitAll = false;
  return &m_strReceived[0];
}

void CMessagePipeLineImpl::DoReceiveData(const char* data, size_t length) {
  if (m_pListener == nullptr) return;
  const size_t nText = ::strnlen(data, length);
  if (data == m_strReceived.data() && length <= m_strReceived.size()) {
    m_strReceived.resize(nText);
    m_pListener->OnReceiveMessage(m_strReceived);
    return;
  }
  const std::string text(data, nText);
  m_pListener->OnReceiveMessage(text);
}

void CMessagePipeLineImpl::OnReceiveEnd() {
  if (m_pListener != nullptr) m_pListener->OnReceiveEnd();
}

}  // namespace Base
