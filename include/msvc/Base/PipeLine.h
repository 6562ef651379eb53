// Pipe lines between two processes (header-only, over the C interface; see Base/HostBridge.h):
// the classes and members of the library's own Base/PipeLine.h, with its names, modes, waits and
// limits. Copies share one channel, closed when the last copy goes or at the first Close().
//
// A listener's exception: from OnReceiveMessage (on the thread in Read()) it leaves Read() as
// with the library's headers; from a stream listener, on the receive thread, it ends the process
// (std::terminate), as an exception leaving that thread does there.
#pragma once

#include <cstddef>
#include <string>

#include "Base/HostBridge.h"
#include "Base/Portability.h"
#include "Base/c/Pipe.h"

namespace Base {
inline namespace host_v1 {

class CPipeLine {
 public:
  enum Mode {
    SERVER_SIDE = 0,
    CLIENT_SIDE = 1,
  };

  CPipeLine(const CPipeLine& other) : m_pPipe(Share(other.m_pPipe)) {}
  CPipeLine& operator=(const CPipeLine& other) {
    if (this == &other) return *this;
    base_pipe* pCopy = Share(other.m_pPipe);
    base_pipe_Destroy(m_pPipe);
    m_pPipe = pCopy;
    return *this;
  }
  virtual ~CPipeLine() { base_pipe_Destroy(m_pPipe); }

  bool Connect() { return base_pipe_Connect(m_pPipe) == BASE_OK; }
  bool IsConnect() const {
    int32_t iConnected = 0;
    base_pipe_IsConnect(m_pPipe, &iConnected);
    return iConnected != 0;
  }
  void Close() { base_pipe_Close(m_pPipe); }
  void Read() {
    base_pipe_Read(m_pPipe);
    host::RethrowPending();
  }
  std::string PipeName() const {
    return host::FetchText([&](char* pOut, size_t iCapacity, size_t* pRequired) {
      return base_pipe_PipeName(m_pPipe, pOut, iCapacity, pRequired);
    });
  }

  // The C interface's handle of this channel.
  base_pipe* Handle() const { return m_pPipe; }

 protected:
  explicit CPipeLine(base_pipe* pPipe) : m_pPipe(pPipe) {}
  static base_pipe* Share(base_pipe* pPipe) {
    base_pipe* pCopy = nullptr;
    host::ThrowIfNoMemory(base_pipe_Share(pPipe, &pCopy));
    return pCopy;
  }

  base_pipe* m_pPipe;
};

namespace host {
// The listener is copied by the C interface; a null host listener gives none.
template <typename Create>
base_pipe* NewPipe(Create create, const std::string& name, int mode, const void* pHostListener,
                   const base_pipe_listener& listener) {
  base_pipe* pPipe = nullptr;
  ThrowIfNoMemory(
      create(name.c_str(), mode, pHostListener == nullptr ? nullptr : &listener, &pPipe));
  return pPipe;
}
}  // namespace host

class CMessagePipeLine : public CPipeLine {
 public:
  class CListener {
   public:
    virtual ~CListener() {}
    virtual void OnReceiveMessage(const std::string& message) = 0;
    virtual void OnReceiveEnd() {}
  };

  CMessagePipeLine(const std::string& name, CPipeLine::Mode mode, CListener* listener)
      : CPipeLine(
            host::NewPipe(&base_pipe_CreateMessage, name, mode, listener, ListenerOf(listener))) {}
  CMessagePipeLine(const CMessagePipeLine& other) : CPipeLine(other) {}
  CMessagePipeLine& operator=(const CMessagePipeLine& other) {
    CPipeLine::operator=(other);
    return *this;
  }
  ~CMessagePipeLine() override {}

  bool TransMessage(const std::string& message) {
    return base_pipe_TransMessage(m_pPipe, message.data(), message.size()) == BASE_OK;
  }

 private:
  static void BASE_CALL OnMessage(void* pContext, const char* pText, size_t iLength) {
    try {
      static_cast<CListener*>(pContext)->OnReceiveMessage(std::string(pText, iLength));
    } catch (...) {
      host::PendingException() = std::current_exception();
    }
  }
  static base_pipe_listener ListenerOf(CListener* pListener) {
    return base_pipe_listener{"CMessagePipeLine::CListener", &OnMessage, nullptr, nullptr,
                              pListener};
  }
};

class CStreamPipeLine : public CPipeLine {
 public:
  class CListener {
   public:
    virtual ~CListener() {}
    virtual void OnReceiveStream(int type, const char* data, size_t length) = 0;
    virtual void OnReceiveEnd() {}
  };

  CStreamPipeLine(const std::string& name, CPipeLine::Mode mode, CListener* listener)
      : CPipeLine(
            host::NewPipe(&base_pipe_CreateStream, name, mode, listener, ListenerOf(listener))) {}
  CStreamPipeLine(const CStreamPipeLine& other) : CPipeLine(other) {}
  CStreamPipeLine& operator=(const CStreamPipeLine& other) {
    CPipeLine::operator=(other);
    return *this;
  }
  ~CStreamPipeLine() override {}

  bool TransStream(int type, const char* data, size_t length) {
    return base_pipe_TransStream(m_pPipe, type, data, length) == BASE_OK;
  }

 private:
  // On the receive thread: nothing can take an exception back from there.
  static void BASE_CALL OnStream(void* pContext, int32_t type, const char* pData,
                                 size_t iLength) noexcept {
    static_cast<CListener*>(pContext)->OnReceiveStream(type, pData, iLength);
  }
  static void BASE_CALL OnEnd(void* pContext) noexcept {
    static_cast<CListener*>(pContext)->OnReceiveEnd();
  }
  static base_pipe_listener ListenerOf(CListener* pListener) {
    return base_pipe_listener{"CStreamPipeLine::CListener", nullptr, &OnStream, &OnEnd, pListener};
  }
};

}  // namespace host_v1
}  // namespace Base
