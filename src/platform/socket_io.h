// The few calls on a connected socket that the HTTP server makes itself: reads and writes that never
// block, a wait with a time limit, and shutting a connection down from another thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace temberlo::platform {

// The system's handle of a socket (a descriptor on POSIX, a SOCKET on Windows).
using SocketHandle = std::uintptr_t;

enum class SocketStatus { kDone, kWouldBlock, kClosed, kError };

struct SocketResult {
  SocketStatus status = SocketStatus::kError;
  std::size_t bytes = 0;  // bytes moved when status is kDone
  int error = 0;          // the system's error code when status is kError
};

struct SocketPiece {
  const void* data;
  std::size_t size;
};

// Before a listening socket is bound: a restart may bind the port again at once (POSIX
// SO_REUSEADDR), but never a port another socket listens on (Windows SO_EXCLUSIVEADDRUSE; there
// SO_REUSEADDR would let two servers share a port). False when the system refuses.
bool PrepareListeningSocket(SocketHandle socket);

// Puts the socket into non-blocking mode; call once before the calls below. False when it fails.
bool MakeNonBlocking(SocketHandle socket);

// Receives what has arrived, up to `size` bytes, without waiting. kClosed when the peer has ended
// the connection.
SocketResult ReceiveNow(SocketHandle socket, void* buffer, std::size_t size);

// Sends as much of the pieces as the socket takes in one call, without waiting; a peer that went away
// is an error, never a signal.
SocketResult SendNow(SocketHandle socket, const SocketPiece* pieces, std::size_t count);

// A connection served by one thread: reads and writes that wait, but never longer than `timeout_ms`
// for the next byte to arrive or leave. Call PrepareConnection once, then only these two.
bool PrepareConnection(SocketHandle socket, int timeout_ms);
// kWouldBlock when the time ran out before anything arrived.
SocketResult ReceiveWithin(SocketHandle socket, void* buffer, std::size_t size, int timeout_ms);
SocketResult SendWithin(SocketHandle socket, const SocketPiece* pieces, std::size_t count, int timeout_ms);

enum class SocketEvent { kReadable, kWritable };

// Waits until the socket is ready for `event`, at most `timeout_ms` milliseconds. kDone when ready,
// kWouldBlock when the time ran out.
SocketResult WaitForSocket(SocketHandle socket, SocketEvent event, int timeout_ms);

// Ends both directions of the connection, waking a thread that waits on it.
void ShutdownSocket(SocketHandle socket);

}  // namespace temberlo::platform
