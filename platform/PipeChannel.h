// Pipe channels between two processes on this machine: a server creates a pipe under a name
// ("\\.\pipe\NAME"), one client opens it, and the two exchange messages (each write is read as one
// whole message) or a byte stream (the server writes, the client reads).
//
// On Windows a channel is a named pipe with a single instance, which only this user and the system
// may open, and only from this machine. Elsewhere it is a local socket whose path follows from the
// name, in a folder only this user may enter (platform/posix/LocalSocket.h says how).
//
// Cancel() may run on any thread while another thread is blocked in Accept, Read or Write; every
// other member is called from one thread at a time, and Close() only after the blocked calls
// have returned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "Base/Portability.h"

namespace Base::platform {

enum class PipeChannelType { kMessage, kStream };

enum class PipeIoStatus {
  kOk,         // nBytes moved (0 for an empty message)
  kClosed,     // the peer has gone (end of stream, broken pipe)
  kCancelled,  // Cancel() was called, before or during the call
  kTooLarge,   // a message did not fit the buffer; it was discarded
  kInvalid,    // no open channel
  kError,      // any other failure
};

struct PipeIoResult {
  PipeIoStatus eStatus;
  size_t nBytes;
};

// kBusy: the server exists but its one instance is taken by another client.
enum class PipeOpenStatus { kOpened, kNoServer, kBusy, kError };

class CPipeChannel {
 public:
  CPipeChannel();
  CPipeChannel(const CPipeChannel&) = delete;
  CPipeChannel& operator=(const CPipeChannel&) = delete;
  // Closes as Close() does.
  ~CPipeChannel();

  // Server: creates the pipe with room for one client. A stream server only writes. False, the
  // object unchanged, when the name is invalid, a live server already has it, or the system
  // refuses (on Windows also when the access list for this user cannot be made).
  bool Create(const std::string& strPipeName, PipeChannelType eType);
  // Client: opens the pipe once, without waiting. A stream client only reads.
  PipeOpenStatus Open(const std::string& strPipeName, PipeChannelType eType);
  // Client, after Open() found the pipe kBusy: blocks until an instance of the pipe is free for
  // a client, at most nTimeoutMs (0 counts as 1 ms). True when one came free; the next Open()
  // may still find it busy when another client is quicker. False at once when no pipe of the
  // name exists or goes meanwhile, and after the time-out. Where an instance never comes free
  // once taken (a local socket's one client slot), false at once. Any thread.
  static bool WaitForFreeInstance(const std::string& strPipeName, uint32_t nTimeoutMs);
  // Server: blocks until the client has opened the pipe; true at once when it did so before,
  // and when already connected. False when cancelled, closed or on failure.
  bool Accept();

  // Blocks until bytes (stream) or one message arrive. bWaitAll (stream only) waits for all
  // nSize bytes unless the peer goes or the call is cancelled; nBytes then says how many came.
  PipeIoResult Read(void* pBuffer, size_t nSize, bool bWaitAll = false);
  // Writes the bytes of both spans in order (stream), or both as one message. On a stream
  // failure nBytes says how many bytes left before it.
  PipeIoResult Write(const void* pFirst, size_t nFirst, const void* pSecond = nullptr,
                     size_t nSecond = 0);

  // Cancels the blocked and every later Accept/Read/Write, at once and for good, so the peer
  // sees the channel end. Safe from any thread, any number of times.
  void Cancel();
  // Closes the channel; a server that never accepted gives its name free.
  void Close();

  bool IsOpen() const;
  // The system's handle for the channel, the same from Create/Open to Close; what the pipe
  // lines keep and log as their pipe handle. INVALID_HANDLE_VALUE when closed.
  HANDLE NativeHandle() const;

 private:
  struct CState;
  std::unique_ptr<CState> m_pState;
};

}  // namespace Base::platform
