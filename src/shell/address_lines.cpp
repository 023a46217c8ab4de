/*
 * Turns a port and a list of host addresses into the URLs that reach the station, with localhost
 * always first. FillLinks calls a resolver and catches its std::exception into `error` instead of
 * letting it propagate. It then builds the lines from whatever addresses it got, which after a
 * failure means none.
 */
#include "shell/address_lines.h"

#include <exception>

namespace temberlo {

std::vector<std::string> AddressLines(std::uint16_t port, const std::vector<std::string>& addresses) {
  const std::string suffix = port == 80 ? std::string() : ":" + std::to_string(port);
  std::vector<std::string> lines;
  lines.push_back("http://localhost" + suffix);
  for (const auto& address : addresses) lines.push_back("http://" + address + suffix);
  return lines;
}

std::vector<std::string> FillLinks(std::uint16_t port, std::string& error,
                                   const std::function<std::vector<std::string>()>& resolve) {
  // Cleared first, so a message left over from an earlier call never survives a successful
  // resolve.
  error.clear();
  std::vector<std::string> addresses;
  try {
    addresses = resolve();
  } catch (const std::exception& failure) {
    error = failure.what();
  }
  return AddressLines(port, addresses);
}

}  // namespace temberlo
