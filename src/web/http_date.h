// HTTP dates: writing IMF-fixdate and reading the three forms HTTP allows.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace temberlo {

// "Sun, 06 Nov 1994 08:49:37 GMT" for a point in time given as seconds since the epoch.
std::string FormatHttpDate(std::time_t when);

// Reads IMF-fixdate, RFC 850 ("Sunday, 06-Nov-94 08:49:37 GMT") and asctime ("Sun Nov  6 08:49:37 1994")
// forms; nullopt for anything else.
std::optional<std::time_t> ParseHttpDate(std::string_view text);

// The same time one calendar month later (local time), as the language cookie's expiry uses.
std::time_t AddOneMonth(std::time_t when);

}  // namespace temberlo
