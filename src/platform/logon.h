// The operating system's own check of an account name and password, for users of the machine who
// have no account of the station's own.
#pragma once

#include <string>

namespace temberlo::platform {

// True when the system accepts `user` with `password` (both UTF-8) for an account that may log on
// now. Nothing stays open afterwards. A refusal is an answer, not an error; so is a system without
// such a check, which refuses everyone.
bool OsLogon(const std::string& user, const std::string& password);

}  // namespace temberlo::platform
