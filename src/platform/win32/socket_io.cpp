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

SocketResult WaitForSocket(SocketHandle socket, SocketEvent event, int timeout_ms) {
  WSAPOLLFD entry{};
  entry.fd = Socket(socket);
  entry.events = event == SocketEvent::kReadable ? POLLRDNORM : POLLWRNORM;
  const int ready = ::WSAPoll(&entry, 1, timeout_ms);
  if (ready > 0) return {SocketStatus::kDone, 0, 0};
  if (ready == 0) return {SocketStatus::kWouldBlock, 0, 0};
  return {SocketStatus::kError, 0, ::WSAGetLastError()};
}

void ShutdownSocket(SocketHandle socket) { ::shutdown(Socket(socket), SD_BOTH); }

}  // namespace temberlo::platform
