// The machine's addresses as browsers on the network would use them.
#pragma once

#include <string>
#include <vector>

namespace temberlo::platform {

// The IPv4 addresses that the machine's own host name resolves to, dotted-decimal, in resolver order.
// Throws std::runtime_error with the resolver's message when the lookup fails.
std::vector<std::string> HostIPv4Addresses();

}  // namespace temberlo::platform
