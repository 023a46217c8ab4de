// Reading the caller's session values inside the service.
#pragma once

#include <string>
#include <string_view>

#include "base/request.h"

namespace temberlo {

// The session value under `key`; empty when the request has no session or the key is missing.
inline std::string SessionValue(const RequestInfo& request, std::string_view key) {
  return request.session ? request.session->Get(key) : std::string();
}

}  // namespace temberlo
