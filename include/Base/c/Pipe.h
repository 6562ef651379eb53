/* Pipe lines between two processes through the C interface: the message pipe line carries texts
 * both ways, the stream pipe line typed blocks of bytes from its server to its client. Names,
 * modes, waits and limits are those of Base/PipeLine.h ("\\.\pipe\NAME"; the server side
 * creates the pipe and waits in base_pipe_Connect, the client side opens it).
 *
 * A channel is used from one thread at a time; only base_pipe_Close may stop a client stream
 * channel's receive thread from another thread. Listener callbacks must neither close nor
 * destroy their own channel, and their context must outlive the channel. */
#ifndef BASE_C_PIPE_H
#define BASE_C_PIPE_H

#include "Base/c/Common.h"

BASE_C_BEGIN

typedef struct base_pipe base_pipe;

#define BASE_PIPE_SERVER_SIDE 0
#define BASE_PIPE_CLIENT_SIDE 1

/* One received text (length bytes, NUL after them), on the thread that called base_pipe_Read. */
typedef void(BASE_CALL* base_pipe_message_fn)(void* context, const char* text, size_t length);
/* One complete block on the receive thread; data is valid during the call only. An empty block
 * arrives as (2, NULL, SIZE_MAX). */
typedef void(BASE_CALL* base_pipe_stream_fn)(void* context, int32_t type, const char* data,
                                             size_t length);
/* Once, on the receive thread, when a stream channel's receive loop has ended. */
typedef void(BASE_CALL* base_pipe_end_fn)(void* context);

typedef struct base_pipe_listener {
  const char* name;                /* the host's name for the listener; may be NULL */
  base_pipe_message_fn on_message; /* message channels; may be NULL */
  base_pipe_stream_fn on_stream;   /* stream channels; may be NULL */
  base_pipe_end_fn on_end;         /* stream channels; may be NULL */
  void* context;
} base_pipe_listener;

/* A new channel on pipe `name`; listener (copied, may be NULL) receives what Read or the receive
 * thread brings. Failure to create or open the pipe is not a failure here: the channel then
 * reports not connected, for good. The client sides wait for a server as Base/PipeLine.h says. */
BASE_API base_result BASE_CALL base_pipe_CreateMessage(const char* name, int32_t mode,
                                                       const base_pipe_listener* listener,
                                                       base_pipe** pipe);
BASE_API base_result BASE_CALL base_pipe_CreateStream(const char* name, int32_t mode,
                                                      const base_pipe_listener* listener,
                                                      base_pipe** pipe);
/* A second handle on the same channel; the channel closes when its last handle is destroyed
 * (or at the first base_pipe_Close through any of them). */
BASE_API base_result BASE_CALL base_pipe_Share(base_pipe* pipe, base_pipe** copy);
/* Releases the handle; the last one closes the channel and joins its receive thread. */
BASE_API void BASE_CALL base_pipe_Destroy(base_pipe* pipe);

/* Server side: blocks until the client has opened the pipe. BASE_E_REFUSED on the client side,
 * after Close and when no pipe exists. */
BASE_API base_result BASE_CALL base_pipe_Connect(base_pipe* pipe);
/* *connected = 1 while the pipe handle is open, else 0. */
BASE_API base_result BASE_CALL base_pipe_IsConnect(base_pipe* pipe, int32_t* connected);
/* Stops the receive thread (its on_end has run on return) and closes the pipe. */
BASE_API base_result BASE_CALL base_pipe_Close(base_pipe* pipe);
/* One blocking read on the calling thread; what it brings goes to the listener. BASE_OK also
 * when the read failed (peer gone, closed channel): the listener is then not called. */
BASE_API base_result BASE_CALL base_pipe_Read(base_pipe* pipe);
/* The pipe name as given at creation (text out, Common.h). */
BASE_API base_result BASE_CALL base_pipe_PipeName(base_pipe* pipe, char* out, size_t capacity,
                                                  size_t* required);

/* Message channels: sends the text (its first 8191 bytes, up to an embedded NUL) as one message.
 * Blocks until written. BASE_E_REFUSED when the peer has gone or the channel is not open (or the
 * settings' test switch refuses it), BASE_E_INVALID_ARG for a stream channel. */
BASE_API base_result BASE_CALL base_pipe_TransMessage(base_pipe* pipe, const char* text,
                                                      size_t length);
/* Stream channels, server side: sends length bytes as blocks, as CStreamPipeLine::TransStream
 * (NULL data with length 4294967295 sends one empty block). BASE_E_REFUSED at the first failed
 * write, BASE_E_INVALID_ARG for a message channel. */
BASE_API base_result BASE_CALL base_pipe_TransStream(base_pipe* pipe, int32_t type,
                                                     const char* data, size_t length);

BASE_C_END

#endif
