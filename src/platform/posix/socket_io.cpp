/*
 * Implements the socket calls with plain POSIX calls. Every receive and send retries after EINTR,
 * and Failed maps EAGAIN to kWouldBlock. The non-blocking pair passes MSG_DONTWAIT on each call.
 * The waiting pair relies on the time limits that PrepareConnection sets on the socket.
 */
#include "platform/socket_io.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>

#include <cerrno>

namespace temberlo::platform {

namespace {

int Fd(SocketHandle socket) { return static_cast<int>(socket); }

SocketResult Failed(int error) {
  if (error == EAGAIN || error == EWOULDBLOCK) return {SocketStatus::kWouldBlock, 0, 0};
  return {SocketStatus::kError, 0, error};
}

}  // namespace

bool PrepareListeningSocket(SocketHandle socket) {
  const int on = 1;
  return ::setsockopt(Fd(socket), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0;
}

bool MakeNonBlocking(SocketHandle socket) {
  const int flags = ::fcntl(Fd(socket), F_GETFL);
  return flags >= 0 && ::fcntl(Fd(socket), F_SETFL, flags | O_NONBLOCK) == 0;
}

namespace {

SocketResult Receive(SocketHandle socket, void* buffer, std::size_t size, int flags) {
  for (;;) {
    const ssize_t got = ::recv(Fd(socket), buffer, size, flags);
    if (got > 0) return {SocketStatus::kDone, static_cast<std::size_t>(got), 0};
    // A zero return means the peer closed its side; with a size of 0, recv also returns 0, which
    // reads as kClosed.
    if (got == 0) return {SocketStatus::kClosed, 0, 0};
    if (errno != EINTR) return Failed(errno);
  }
}

SocketResult Send(SocketHandle socket, const SocketPiece* pieces, std::size_t count, int flags) {
  constexpr std::size_t kMaxPieces = 16;
  iovec vectors[kMaxPieces];
  std::size_t used = 0;
  // At most 16 pieces go into one call; the byte count returned lets the caller find where to
  // resume.
  for (std::size_t i = 0; i < count && used < kMaxPieces; ++i) {
    // sendmsg only reads the buffers; the cast is needed because iovec has no const pointer.
    vectors[used].iov_base = const_cast<void*>(pieces[i].data);
    vectors[used].iov_len = pieces[i].size;
    ++used;
  }
  msghdr message{};
  message.msg_iov = vectors;
  message.msg_iovlen = used;
  for (;;) {
    // MSG_NOSIGNAL turns a write to a closed connection into EPIPE instead of raising SIGPIPE.
    const ssize_t sent = ::sendmsg(Fd(socket), &message, MSG_NOSIGNAL | flags);
    if (sent >= 0) return {SocketStatus::kDone, static_cast<std::size_t>(sent), 0};
    if (errno != EINTR) return Failed(errno);
  }
}

}  // namespace

SocketResult ReceiveNow(SocketHandle socket, void* buffer, std::size_t size) {
  return Receive(socket, buffer, size, MSG_DONTWAIT);
}

SocketResult SendNow(SocketHandle socket, const SocketPiece* pieces, std::size_t count) {
  return Send(socket, pieces, count, MSG_DONTWAIT);
}

// The thread sleeps in the receive itself; the system's own time limits end a silent wait.
bool PrepareConnection(SocketHandle socket, int timeout_ms) {
  // Splits milliseconds into seconds and microseconds: 2500 ms becomes 2 s and 500000 µs.
  timeval limit{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  return ::setsockopt(Fd(socket), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) == 0 &&
         ::setsockopt(Fd(socket), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) == 0;
}

SocketResult ReceiveWithin(SocketHandle socket, void* buffer, std::size_t size, int /*timeout_ms*/) {
  // The time limit is the SO_RCVTIMEO that PrepareConnection set; when it expires, recv fails with
  // EAGAIN, which Failed turns into kWouldBlock.
  return Receive(socket, buffer, size, 0);
}

SocketResult SendWithin(SocketHandle socket, const SocketPiece* pieces, std::size_t count, int /*timeout_ms*/) {
  return Send(socket, pieces, count, 0);
}

SocketResult WaitForSocket(SocketHandle socket, SocketEvent event, int timeout_ms) {
  pollfd entry{Fd(socket), static_cast<short>(event == SocketEvent::kReadable ? POLLIN : POLLOUT), 0};
  for (;;) {
    const int ready = ::poll(&entry, 1, timeout_ms);
    // poll also reports an error or hang-up on the socket as ready, so kDone can mean that the
    // next call will report the error or the close.
    if (ready > 0) return {SocketStatus::kDone, 0, 0};
    if (ready == 0) return {SocketStatus::kWouldBlock, 0, 0};
    if (errno != EINTR) return {SocketStatus::kError, 0, errno};
  }
}

void ShutdownSocket(SocketHandle socket) { ::shutdown(Fd(socket), SHUT_RDWR); }

}  // namespace temberlo::platform
