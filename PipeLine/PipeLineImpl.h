// The shared machinery of both pipe lines: the pipe handle, connect, reads, the receive loop and
// the close that stops it. The concrete channels create or open the pipe in their constructors.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "Base/PipeLine.h"
#include "platform/PipeChannel.h"

namespace Base {

class BASE_INTERNAL CPipeLine::CPipeLineImpl {
 public:
  // Opens nothing: the concrete constructor creates or opens the pipe.
  CPipeLineImpl(const std::string& name, CPipeLine::Mode mode);
  // Frees the read buffer and the channel. Every concrete class calls Close() in its own
  // destructor, so the receive thread has ended before any part of the object goes.
  virtual ~CPipeLineImpl();
  CPipeLineImpl(const CPipeLineImpl&) = delete;
  CPipeLineImpl& operator=(const CPipeLineImpl&) = delete;

  // Handles length bytes just read, on the reading thread.
  virtual void DoReceiveData(const char* data, size_t length) = 0;
  // The receive loop has ended; on the receive thread.
  virtual void OnReceiveEnd() = 0;
  // Server side: waits until a client has opened the pipe.
  virtual bool ServerSideConnect() = 0;
  // Where the receive loop reads next; DoReceiveData then gets that span. The read buffer by
  // default; a channel that collects bytes can have them read straight into its collection.
  // *pWaitAll asks the read to wait for all *pSize bytes (they complete a pending unit).
  virtual char* ReceiveTarget(size_t* pSize, bool* pWaitAll);

  bool Connect();
  bool IsConnect() const;
  void Close();
  void WaitForThread();
  void StartReceiveThread();
  void Read();
  void AsynReceiveData();

  // Pipe handles print as "%p".
  HANDLE m_hPipe;
  std::string m_strPipeName;
  CPipeLine::Mode m_eMode;
  std::thread m_threadReceive;
  std::unique_ptr<char[]> m_pReadBuf;
  uint32_t m_nReadBufSize;
  std::atomic<bool> m_bStop;
  // Copies of one CPipeLine share this record; the last one frees it.
  std::atomic<int> m_iShareCount;

 protected:
  // Allocates the zeroed read buffer of nSize bytes.
  void AllocateReadBuffer(uint32_t nSize);
  // Adopts an opened or created channel: m_hPipe names it from now on.
  void AdoptChannel();

  platform::CPipeChannel m_channel;
};

}  // namespace Base
