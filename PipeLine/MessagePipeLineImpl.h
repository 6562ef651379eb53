// The message channel: one NUL-terminated text per message, at most 8192 bytes.
#pragma once

#include <string>

#include "PipeLine/PipeLineImpl.h"

namespace Base {

class CMessagePipeLineImpl : public CPipeLine::CPipeLineImpl {
 public:
  static constexpr uint32_t kMessageSize = 8192;

  // Creates the pipe (server side) or opens it with up to 40 attempts (client side).
  CMessagePipeLineImpl(const std::string& name, CPipeLine::Mode mode,
                       CMessagePipeLine::CListener* listener);
  ~CMessagePipeLineImpl() override;

  void CreatePipeLine();
  bool ServerSideConnect() override;
  bool TransMessage(const std::string& message);
  // Hands the text up to the first NUL (or all bytes) to the listener.
  void DoReceiveData(const char* data, size_t length) override;
  void OnReceiveEnd() override;
  // Messages are read straight into the text handed to the listener.
  char* ReceiveTarget(size_t* pSize, bool* pWaitAll) override;

  CMessagePipeLine::CListener* m_pListener;

 private:
  std::string m_strReceived;
};

}  // namespace Base
