// The built-in administrator's first password, settled once at start-up before the service loads the
// accounts.
#pragma once

#include <optional>
#include <string>

namespace temberlo {

// When the settings file at `settings_path` holds no AdminPassword yet, stores the hash of
// `env_value` (the TEMBERLO_ADMIN_PASSWORD variable; null or empty when unset) or, without it, of a
// newly made random password, which is answered so that the caller can show it once. Answers nullopt
// in every other case. Throws std::runtime_error("Unable to write to <path>") when the file cannot be
// written.
std::optional<std::string> EnsureAdminPassword(const std::string& settings_path, const char* env_value);

}  // namespace temberlo
