/*
 * Resolves the machine's own host name through getaddrinfo, asking only for IPv4, and returns each
 * result as dotted-decimal text.
 */
#include "platform/local_addresses.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace temberlo::platform {

std::vector<std::string> HostIPv4Addresses() {
  char host[256] = {};
  // Passing one byte less than the size of the zeroed buffer keeps a terminating NUL even when the
  // name is cut short.
  if (::gethostname(host, sizeof host - 1) != 0) throw std::runtime_error("Unable to read the host name");
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Asking for a single socket type keeps each address from appearing once per type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (const int rc = ::getaddrinfo(host, nullptr, &hints, &found); rc != 0) {
    throw std::runtime_error(std::string("Unable to resolve the host name: ") + ::gai_strerror(rc));
  }
  std::vector<std::string> addresses;
  for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
    if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr) addresses.emplace_back(text);
  }
  ::freeaddrinfo(found);
  return addresses;
}

}  // namespace temberlo::platform
