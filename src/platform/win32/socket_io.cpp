#include "platform/socket_io.h"

#include <winsock2.h>

namespace temberlo::platform {

namespace {

SOCKET Socket(SocketHandle socket) { return static_cast<SOCKET>(socket); }

SocketResult Failed(int error) {
  if (error == WSAEWOULDBLOCK) return {SocketStatus::kWouldBlock, 0, 0};
  return {SocketStatus::kError, 0, error};
}

}  // namespace

bool PrepareListeningSocket(SocketHandle socket) {
  const BOOL on = TRUE;
  return ::setsockopt(Socket(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
                      sizeof on) == 0;
}

// Winsock has no per-call "do not wait" flag, so the mode of the socket is what counts.
bool MakeNonBlocking(SocketHandle socket) {
  u_long on = 1;
  return ::ioctlsocket(Socket(socket), FIONBIO, &on) == 0;
}

SocketResult ReceiveNow(SocketHandle socket, void* buffer, std::size_t size) {
  const int length = static_cast<int>(size < (1u << 30) ? size : (1u << 30));
  for (;;) {
    const int got = ::recv(Socket(socket), static_cast<char*>(buffer), length, 0);
    if (got > 0) return {SocketStatus::kDone, static_cast<std::size_t>(got), 0};
    if (got == 0) return {SocketStatus::kClosed, 0, 0};
    const int error = ::WSAGetLastError();
    if (error != WSAEINTR) return Failed(error);
  }
}

SocketResult SendNow(SocketHandle socket, const SocketPiece* pieces, std::size_t count) {
  constexpr std::size_t kMaxPieces = 16;
  WSABUF buffers[kMaxPieces];
  DWORD used = 0;
  for (std::size_t i = 0; i < count && used < kMaxPieces; ++i) {
    buffers[used].buf = static_cast<char*>(const_cast<void*>(pieces[i].data));
    buffers[used].len = static_cast<ULONG>(pieces[i].size < (1u << 30) ? pieces[i].size : (1u << 30));
    ++used;
  }
  for (;;) {
    DWORD sent = 0;
    if (::WSASend(Socket(socket), buffers, used, &sent, 0, nullptr, nullptr) == 0) {
      return {SocketStatus::kDone, sent, 0};
    }
    const int error = ::WSAGetLastError();
    if (error != WSAEINTR) return Failed(error);
  }
}

namespace {

// Whether a connected socket in non-blocking mode was shut down by this process: a look at the data
// (or an empty send) is refused then. A listening socket is never probed (a look would wait there).
bool ShutDownHere(SOCKET socket, SocketEvent event) {
  int listening = 0;
  int size = sizeof listening;
  if (::getsockopt(socket, SOL_SOCKET, SO_ACCEPTCONN, reinterpret_cast<char*>(&listening), &size) != 0 ||
      listening != 0) {
    return false;
  }
  char probe = 0;
  const int probed =
      event == SocketEvent::kReadable ? ::recv(socket, &probe, 1, MSG_PEEK) : ::send(socket, &probe, 0, 0);
  return probed < 0 && ::WSAGetLastError() == WSAESHUTDOWN;
}

}  // namespace

// A shutdown from another thread does not always wake a waiting WSAPoll (wine never does), so the
// wait goes in short slices and looks between them whether the socket was shut down here.
SocketResult WaitForSocket(SocketHandle socket, SocketEvent event, int timeout_ms) {
  constexpr int kSliceMs = 250;
  WSAPOLLFD entry{};
  entry.fd = Socket(socket);
  entry.events = event == SocketEvent::kReadable ? POLLRDNORM : POLLWRNORM;
  int remaining = timeout_ms;
  for (;;) {
    const int slice = remaining < 0 ? kSliceMs : (remaining < kSliceMs ? remaining : kSliceMs);
    entry.revents = 0;
    const int ready = ::WSAPoll(&entry, 1, slice);
    if (ready > 0) return {SocketStatus::kDone, 0, 0};
    if (ready < 0) return {SocketStatus::kError, 0, ::WSAGetLastError()};
    if (ShutDownHere(Socket(socket), event)) return {SocketStatus::kError, 0, WSAESHUTDOWN};
    if (remaining >= 0) {
      remaining -= slice;
      if (remaining <= 0) return {SocketStatus::kWouldBlock, 0, 0};
    }
  }
}

void ShutdownSocket(SocketHandle socket) { ::shutdown(Socket(socket), SD_BOTH); }

}  // namespace temberlo::platform

namespace temberlo::platform {

// Windows wakes no waiting receive when another thread shuts the socket down (under wine), so the
// connection stays non-blocking and waits in the sliced WaitForSocket.
bool PrepareConnection(SocketHandle socket, int /*timeout_ms*/) { return MakeNonBlocking(socket); }

SocketResult ReceiveWithin(SocketHandle socket, void* buffer, std::size_t size, int timeout_ms) {
  for (;;) {
    const SocketResult got = ReceiveNow(socket, buffer, size);
    if (got.status != SocketStatus::kWouldBlock) return got;
    const SocketResult ready = WaitForSocket(socket, SocketEvent::kReadable, timeout_ms);
    if (ready.status != SocketStatus::kDone) return ready;
  }
}

SocketResult SendWithin(SocketHandle socket, const SocketPiece* pieces, std::size_t count, int timeout_ms) {
  for (;;) {
    const SocketResult sent = SendNow(socket, pieces, count);
    if (sent.status != SocketStatus::kWouldBlock) return sent;
    const SocketResult ready = WaitForSocket(socket, SocketEvent::kWritable, timeout_ms);
    if (ready.status != SocketStatus::kDone) return ready;
  }
}

}  // namespace temberlo::platform
