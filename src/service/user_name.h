// Account names: how two names are told apart, and which names may name an account. An account name
// also names the user's folder, so a name must be a single, plain folder name on every system.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace temberlo {

// The longest account name, in characters.
inline constexpr std::size_t kMaxUserNameLength = 64;

// True when the two names are the same account name: equal after case folding, so that they also
// share one user folder.
bool SameUserName(std::string_view a, std::string_view b);

// Why `name` (UTF-8) cannot name an account, as a sentence for the administrator; nullopt when it can.
std::optional<std::string> UserNameProblem(std::string_view name);

}  // namespace temberlo
