// Channels between two processes on one machine over a named pipe: the message pipe line carries
// texts both ways, the stream pipe line carries typed blocks of bytes from its server to its
// client.
//
// One process constructs the server side, which creates the pipe, and waits in Connect() for the
// peer; the other constructs the client side, which opens the pipe by name. Failures to create or
// open are not reported at construction: IsConnect() is false then, for good. Only the user who
// created a pipe (and the system) may open it, and only from this machine: on Windows by the
// pipe's access list and its refusal of remote clients, on Linux by the private pipe folder.
//
// Names: on Windows the full pipe name as the system takes it ("\\.\pipe\NAME"), a named pipe
// with one instance. On Linux "\\.\pipe\NAME" (also "\\?\pipe\NAME", prefix in any case)
// names a local socket NAME in the private pipe folder ($BASE_PIPE_DIR, else
// $XDG_RUNTIME_DIR/base-pipes, else /tmp/base-pipes-UID), and a name starting with "/" is the
// socket's own path; any other name fails as a pipe that cannot be created or opened. There the
// server removes the socket once its client has come, so a second client finds no pipe (it
// retries and gives up as when no server exists) rather than a busy one.
//
// Copies of a channel share it: the channel is closed once, when the last copy goes (or at the
// first Close() of any copy). A channel is used from one thread at a time; only Close() may stop a
// client stream channel's receive thread from another thread. Listener callbacks must neither
// close nor destroy their own channel.
#pragma once

#include <cstddef>
#include <string>

#include "Base/Portability.h"

namespace Base {

class BASE_API CPipeLine {
 public:
  enum Mode {
    SERVER_SIDE = 0,  // creates the pipe and waits for the peer in Connect()
    CLIENT_SIDE = 1,  // opens an existing pipe
  };
  class CPipeLineImpl;

  // Takes ownership of impl (may be null: every operation then fails).
  explicit CPipeLine(CPipeLineImpl* impl);
  // Shares the channel of other.
  CPipeLine(const CPipeLine& other);
  CPipeLine& operator=(const CPipeLine& other);
  // The last copy closes the channel (joining its receive thread) and frees it.
  virtual ~CPipeLine();

  // Server side: blocks until the client has opened the pipe; true also when it did so before
  // this call. False on the client side, after Close() and when no pipe exists.
  bool Connect();
  // True while the pipe handle is open; a server channel is open before any client came.
  bool IsConnect() const;
  // Stops the receive thread (its OnReceiveEnd has run when Close() returns) and closes the
  // pipe. Returns within milliseconds, also while a read is blocked. Any number of calls.
  void Close();
  // One blocking read on the calling thread; what it brings goes to the listener. Returns
  // silently without a callback on failure (peer gone, closed channel).
  void Read();
  // The pipe name as given at construction.
  std::string PipeName() const;

 protected:
  CPipeLineImpl* m_pImpl;
};

class BASE_API CMessagePipeLine : public CPipeLine {
 public:
  class BASE_API CListener {
   public:
    virtual ~CListener();
    // One received text, on the thread that called Read(); the text lives during the call.
    virtual void OnReceiveMessage(const std::string& message) = 0;
    // Not called for message pipe lines (they run no receive loop).
    virtual void OnReceiveEnd();
  };

  // Server side creates the pipe "\\.\pipe\NAME"; client side opens it, giving a server about
  // 2 seconds (40 attempts) to create it; while another client holds the pipe's one instance, each
  // attempt waits up to a second more for it to come free, and opens it at once when it does.
  // listener (not owned, may be null) must outlive every Read().
  CMessagePipeLine(const std::string& name, CPipeLine::Mode mode, CListener* listener);
  CMessagePipeLine(const CMessagePipeLine& other);
  CMessagePipeLine& operator=(const CMessagePipeLine& other);
  ~CMessagePipeLine() override;

  // Sends one text (its first 8191 bytes, up to an embedded NUL) as one message ending in NUL.
  // Blocks until written. False when the peer has gone or the channel is not open, and when the
  // test switch CVpConfig::m_iReStartDpErrType is 1 and the text holds both "request" and
  // "enter_digital_zoom" (then nothing is sent).
  bool TransMessage(const std::string& message);
};

class BASE_API CStreamPipeLine : public CPipeLine {
 public:
  class BASE_API CListener {
   public:
    virtual ~CListener();
    // One complete block, on the receive thread; data is valid during the call only. An empty
    // block arrives as (2, nullptr, SIZE_MAX).
    virtual void OnReceiveStream(int type, const char* data, size_t length) = 0;
    // Once, on the receive thread, when the receive loop has ended (Close(), or the server gone).
    virtual void OnReceiveEnd();
  };

  // Server side creates the pipe for writing; client side opens it for reading (waiting while
  // the server's one instance is busy, up to 100 seconds) and starts the receive thread that
  // calls listener (not owned, may be null) until Close().
  CStreamPipeLine(const std::string& name, CPipeLine::Mode mode, CListener* listener);
  CStreamPipeLine(const CStreamPipeLine& other);
  CStreamPipeLine& operator=(const CStreamPipeLine& other);
  ~CStreamPipeLine() override;

  // Server side: sends length bytes as blocks of at most 102400 bytes (8-byte header "pkg", the
  // low byte of type, the little-endian payload length), in order; blocks until written. A null
  // data with length 4294967295 sends one empty block instead. True when every block was written
  // (also for length 0); false at the first failed write (earlier blocks stay sent; a client
  // side's writes always fail, it only reads). A null data sends nothing otherwise: true when
  // length is 0 or negative as a 32-bit signed count (SIZE_MAX, say), else false.
  bool TransStream(int type, const char* data, size_t length);
};

}  // namespace Base
