// Pipe lines behind the C interface. Every handle holds a copy of the channel and shares the
// listener thunk with the other copies; the thunk is declared first so it outlives the
// channel, whose last copy joins the receive thread that calls it.
#include <memory>
#include <string>

#include "Base/PipeLine.h"
#include "Base/c/Pipe.h"
#include "CInterface/Guard.h"

using Base::CMessagePipeLine;
using Base::CPipeLine;
using Base::CStreamPipeLine;
using Base::capi::FillText;
using Base::capi::Guarded;

namespace {

class CListenerThunk : public CMessagePipeLine::CListener, public CStreamPipeLine::CListener {
 public:
  explicit CListenerThunk(const base_pipe_listener& listener) : m_listener(listener) {}
  void OnReceiveMessage(const std::string& message) override {
    if (m_listener.on_message != nullptr) {
      m_listener.on_message(m_listener.context, message.c_str(), message.size());
    }
  }
  void OnReceiveStream(int type, const char* data, size_t length) override {
    if (m_listener.on_stream != nullptr)
      m_listener.on_stream(m_listener.context, type, data, length);
  }
  void OnReceiveEnd() override {
    if (m_listener.on_end != nullptr) m_listener.on_end(m_listener.context);
  }

 private:
  base_pipe_listener m_listener;
};

bool IsMode(int32_t mode) { return mode == BASE_PIPE_SERVER_SIDE || mode == BASE_PIPE_CLIENT_SIDE; }

}  // namespace

struct base_pipe {
  std::shared_ptr<CListenerThunk> pListener;
  std::unique_ptr<CMessagePipeLine> pMessage;
  std::unique_ptr<CStreamPipeLine> pStream;

  CPipeLine* Line() const {
    if (pMessage) return pMessage.get();
    return pStream.get();
  }
};

namespace {

template <typename Line>
base_result Create(const char* pszName, int32_t mode, const base_pipe_listener* pListener,
                   base_pipe** ppPipe, std::unique_ptr<Line> base_pipe::*member) {
  if (pszName == nullptr || !IsMode(mode) || ppPipe == nullptr) return BASE_E_INVALID_ARG;
  return Guarded([&] {
    auto pPipe = std::make_unique<base_pipe>();
    if (pListener != nullptr) pPipe->pListener = std::make_shared<CListenerThunk>(*pListener);
    pPipe.get()->*member =
        std::make_unique<Line>(pszName, static_cast<CPipeLine::Mode>(mode), pPipe->pListener.get());
    *ppPipe = pPipe.release();
    return BASE_OK;
  });
}

}  // namespace

extern "C" {

base_result BASE_CALL base_pipe_CreateMessage(const char* pszName, int32_t mode,
                                              const base_pipe_listener* pListener,
                                              base_pipe** ppPipe) {
  return Create(pszName, mode, pListener, ppPipe, &base_pipe::pMessage);
}

base_result BASE_CALL base_pipe_CreateStream(const char* pszName, int32_t mode,
                                             const base_pipe_listener* pListener,
                                             base_pipe** ppPipe) {
  return Create(pszName, mode, pListener, ppPipe, &base_pipe::pStream);
}

base_result BASE_CALL base_pipe_Share(base_pipe* pPipe, base_pipe** ppCopy) {
  if (pPipe == nullptr || ppCopy == nullptr) return BASE_E_INVALID_ARG;
  return Guarded([&] {
    auto pCopy = std::make_unique<base_pipe>();
    pCopy->pListener = pPipe->pListener;
    if (pPipe->pMessage) pCopy->pMessage = std::make_unique<CMessagePipeLine>(*pPipe->pMessage);
    if (pPipe->pStream) pCopy->pStream = std::make_unique<CStreamPipeLine>(*pPipe->pStream);
    *ppCopy = pCopy.release();
    return BASE_OK;
  });
}

void BASE_CALL base_pipe_Destroy(base_pipe* pPipe) { delete pPipe; }

base_result BASE_CALL base_pipe_Connect(base_pipe* pPipe) {
  if (pPipe == nullptr) return BASE_E_INVALID_ARG;
  return Guarded([&] { return pPipe->Line()->Connect() ? BASE_OK : BASE_E_REFUSED; });
}

base_result BASE_CALL base_pipe_IsConnect(base_pipe* pPipe, int32_t* pConnected) {
  if (pPipe == nullptr || pConnected == nullptr) return BASE_E_INVALID_ARG;
  *pConnected = pPipe->Line()->IsConnect() ? 1 : 0;
  return BASE_OK;
}

base_result BASE_CALL base_pipe_Close(base_pipe* pPipe) {
  if (pPipe == nullptr) return BASE_E_INVALID_ARG;
  return Guarded([&] {
    pPipe->Line()->Close();
    return BASE_OK;
  });
}

base_result BASE_CALL base_pipe_Read(base_pipe* pPipe) {
  if (pPipe == nullptr) return BASE_E_INVALID_ARG;
  return Guarded([&] {
    pPipe->Line()->Read();
    return BASE_OK;
  });
}

base_result BASE_CALL base_pipe_PipeName(base_pipe* pPipe, char* pOut, size_t iCapacity,
                                         size_t* pRequired) {
  if (pPipe == nullptr) return BASE_E_INVALID_ARG;
  return Guarded([&] { return FillText(pPipe->Line()->PipeName(), pOut, iCapacity, pRequired); });
}

base_result BASE_CALL base_pipe_TransMessage(base_pipe* pPipe, const char* pText, size_t iLength) {
  if (pPipe == nullptr || !pPipe->pMessage) return BASE_E_INVALID_ARG;
  std::string text;
  return Guarded([&] {
    if (!Base::capi::TextIn(pText, iLength, text)) return BASE_E_INVALID_ARG;
    return pPipe->pMessage->TransMessage(text) ? BASE_OK : BASE_E_REFUSED;
  });
}

base_result BASE_CALL base_pipe_TransStream(base_pipe* pPipe, int32_t type, const char* pData,
                                            size_t iLength) {
  if (pPipe == nullptr || !pPipe->pStream) return BASE_E_INVALID_ARG;
  return Guarded(
      [&] { return pPipe->pStream->TransStream(type, pData, iLength) ? BASE_OK : BASE_E_REFUSED; });
}

}  // extern "C"
