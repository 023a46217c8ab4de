// Reading what a request carries in its address, its url-encoded body and its Cookie header.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/request.h"

namespace temberlo {

// Percent escapes become the octets they name; a malformed escape stays as it is. With
// `plus_is_blank`, "+" reads as a blank (form values).
std::string PercentDecode(std::string_view text, bool plus_is_blank);

// Appends the name=value pairs of an application/x-www-form-urlencoded text, decoded, in order.
void AppendFormPairs(std::string_view encoded, FormFields& fields);

// The path (percent-decoded) and the raw query of a request target.
std::pair<std::string, std::string_view> SplitTarget(std::string_view target);

// The name=value pairs of a Cookie header, in order, values unquoted.
std::vector<std::pair<std::string, std::string>> ParseCookieHeader(std::string_view header);

}  // namespace temberlo
