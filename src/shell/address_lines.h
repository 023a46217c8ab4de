// The addresses under which browsers reach the station, as the window and the headless shell list them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace temberlo {

// "http://localhost" and one line per address, each followed by ":port" unless the port is 80.
std::vector<std::string> AddressLines(std::uint16_t port, const std::vector<std::string>& addresses);

// FillLinks: the lines for the machine's own resolver. When resolving fails, only the localhost line is
// returned and `error` receives the message.
std::vector<std::string> FillLinks(std::uint16_t port, std::string& error,
                                   const std::function<std::vector<std::string>()>& resolve);

}  // namespace temberlo
