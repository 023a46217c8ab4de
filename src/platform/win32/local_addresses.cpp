/*
 * Lists this machine's IPv4 addresses as dotted text by resolving its own host name. Winsock is
 * started once for the process before the first lookup.
 */
#include "platform/local_addresses.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <stdexcept>

#include "platform/win32/wide_text.h"

namespace temberlo::platform {

namespace {

// Winsock wants to be started once per process before any call; it stays started until the end.
void EnsureWinsock() {
  // A function-local static is initialized once even with concurrent callers. A failed start is
  // kept, so every later call throws again.
  static const int started = [] {
    WSADATA data{};
    return ::WSAStartup(MAKEWORD(2, 2), &data);
  }();
  if (started != 0)
    throw std::runtime_error("The socket layer could not be started: " + win32::ErrorText(started));
}

}  // namespace

std::vector<std::string> HostIPv4Addresses() {
  EnsureWinsock();
  wchar_t host[256] = {};
  if (::GetHostNameW(host, 255) != 0) {
    throw std::runtime_error("Unable to read the host name: " + win32::ErrorText(::WSAGetLastError()));
  }
  ADDRINFOW hints{};
  hints.ai_family = AF_INET;
  // Without a socket type, each address would come back once per type.
  hints.ai_socktype = SOCK_STREAM;
  ADDRINFOW* found = nullptr;
  if (const int rc = ::GetAddrInfoW(host, nullptr, &hints, &found); rc != 0) {
    throw std::runtime_error("Unable to resolve the host name: " + win32::ErrorText(static_cast<DWORD>(rc)));
  }
  std::vector<std::string> addresses;
  // The result can be empty; an entry inet_ntop cannot format is skipped.
  for (const ADDRINFOW* entry = found; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_family != AF_INET || entry->ai_addr == nullptr) continue;
    const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
    char text[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr) addresses.emplace_back(text);
  }
  ::FreeAddrInfoW(found);
  return addresses;
}

}  // namespace temberlo::platform
