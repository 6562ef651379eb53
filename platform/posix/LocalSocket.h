// Local sockets that realise the pipe channel (platform/PipeChannel.h) on POSIX systems: one
// server, one client, on this machine.
//
// A pipe name "\\.\pipe\NAME" (or "\\?\pipe\NAME", prefix without case) lives at DIR/NAME, where
// DIR is $BASE_PIPE_DIR, else $XDG_RUNTIME_DIR/base-pipes, else /tmp/base-pipes-UID; a name that
// starts with "/" is the socket path itself. Message sockets keep message boundaries (one send is
// one receive); stream sockets carry plain bytes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "Base/Portability.h"

namespace Base::platform {

enum class LocalSocketType { kMessage, kStream };

// The socket path of a pipe name, or empty when the name is invalid: another form, an empty,
// "." or ".." NAME, a NAME holding "/", or a path longer than a socket address holds (107 bytes).
// Touches nothing on disk.
std::string LocalSocketPath(const std::string& strPipeName);

// Creates DIR (mode 0700) when the path lies in it and checks that the directory belongs to this
// user and that nobody else may write it. True for a "/" name (the caller chose its folder).
// bCreate false only checks an existing directory (false when it is missing).
bool PrepareLocalSocketDir(const std::string& strPipeName, bool bCreate);

enum class LocalIoStatus {
  kOk,         // nBytes moved (0 for an empty message)
  kClosed,     // the peer has gone (end of stream, reset, broken pipe)
  kCancelled,  // Cancel() was called, before or during the call
  kTooLarge,   // a message did not fit the buffer; it was discarded
  kInvalid,    // no open socket
  kError,      // any other failure
};

struct LocalIoResult {
  LocalIoStatus eStatus;
  size_t nBytes;
};

// kBusy: a server listens but its queue is full (its one client slot is taken).
enum class LocalConnectStatus { kConnected, kNoServer, kBusy, kError };

// One end of a local connection, or a server's listening socket until its client arrives.
// The descriptor number stays the same from Listen() to Close(), also across Accept(), so a handle
// made from Fd() keeps naming the channel. Cancel() may run on any thread while another thread is
// blocked in Accept/Receive/Send; every other member is called from one thread at a time, and
// Close() only after the blocked calls have returned.
class CLocalSocket {
 public:
  CLocalSocket() = default;
  CLocalSocket(const CLocalSocket&) = delete;
  CLocalSocket& operator=(const CLocalSocket&) = delete;
  // Closes as Close() does.
  ~CLocalSocket();

  // Server: creates the socket file (mode 0600) and listens for one client. A file left by a
  // dead server is removed and reused; a live server of that name makes this fail. False, and
  // the object unchanged, on any failure.
  bool Listen(const std::string& strPipeName, LocalSocketType eType);
  // Client: connects once, without waiting. kNoServer when nothing listens at the name.
  LocalConnectStatus Connect(const std::string& strPipeName, LocalSocketType eType);
  // Server: blocks until the client has connected (true at once when it connected before), then
  // closes the listener and removes the socket file. True also when already connected; false when
  // cancelled, closed or on failure.
  bool Accept();

  // Blocks until bytes (stream) or one message arrive. bWaitAll (stream only) waits for all
  // nSize bytes unless the peer goes or the call is cancelled; nBytes then says how many came.
  LocalIoResult Receive(void* pBuffer, size_t nSize, bool bWaitAll = false);
  // Sends everything: the bytes of both spans in order (stream), or them as one message. Never
  // raises SIGPIPE. On a stream failure nBytes says how many bytes left before it.
  LocalIoResult Send(const void* pFirst, size_t nFirst, const void* pSecond = nullptr,
                     size_t nSecond = 0);

  // Ends the receiving direction of a connection for good: later Receive() calls report kClosed
  // at once and the peer's sends fail. Sending goes on.
  void ShutdownReceive();

  // Cancels the blocked and every later Accept/Receive/Send, at once and for good. Also shuts the
  // connection down, so the peer sees it end. Safe from any thread, any number of times.
  void Cancel();
  // Closes the descriptor; a server that never accepted removes its socket file.
  void Close();

  bool IsOpen() const { return m_iFd >= 0; }
  int Fd() const { return m_iFd; }
  bool IsConnected() const { return m_iFd >= 0 && !m_bListening; }

 private:
  void ReleaseListenerFile();

  int m_iFd = -1;
  int m_iLockFd = -1;  // holds the server's name while it listens
  bool m_bListening = false;
  LocalSocketType m_eType = LocalSocketType::kStream;
  std::string m_strPath;    // the socket file this server created
  uint64_t m_iFileIno = 0;  // its identity, so only our own file is removed
  uint64_t m_iFileDev = 0;
  std::atomic<bool> m_bCancelled{false};
};

}  // namespace Base::platform
