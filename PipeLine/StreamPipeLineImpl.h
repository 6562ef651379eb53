// The stream channel: "pkg" blocks of at most 102400 bytes from the server to the client, and the
// client's reassembly of blocks from reads that may end anywhere.
#pragma once

#include <memory>
#include <string>

#include "PipeLine/PipeLineImpl.h"

namespace Base {

class CStreamPipeLineImpl : public CPipeLine::CPipeLineImpl {
 public:
  static constexpr uint32_t kBlockSize = 102400;
  static constexpr uint32_t kHeaderSize = 8;
  static constexpr uint32_t kMaxPayload = kBlockSize - kHeaderSize;
  static constexpr uint32_t kAssembleSize = 2 * kBlockSize;
  // TransStream's length that asks for one empty block (with a null data).
  static constexpr size_t kEmptyBlockRequest = 4294967295u;

  // Creates the pipe (server side) or opens it and starts the receive thread (client side).
  CStreamPipeLineImpl(const std::string& name, CPipeLine::Mode mode,
                      CStreamPipeLine::CListener* listener);
  ~CStreamPipeLineImpl() override;

  void CreatePipeLine();
  bool ServerSideConnect() override;
  bool TransStream(int type, const char* data, size_t length);
  // Collects the bytes and hands every block they complete to the listener, in order and once.
  // Any bytes and any length are safe; bytes that can never form a block are dropped when the
  // 204800-byte collection would overflow.
  void DoReceiveData(const char* data, size_t length) override;
  void OnReceiveEnd() override;
  // Reads of up to one block land right behind the collected bytes when there is room for one.
  char* ReceiveTarget(size_t* pSize, bool* pWaitAll) override;

  CStreamPipeLine::CListener* m_pListener;
  std::unique_ptr<char[]> m_pSendBuf;
  std::unique_ptr<char[]> m_pAssembleBuf;
  uint32_t m_nAssembleLen;

 private:
  bool WriteBlock(int type, const char* data, uint32_t nPayload, int iStartLine);
  void Collect(const char* data, size_t length);
  void DeliverBlocks();
};

}  // namespace Base
