// Where the station keeps its data, and the program's own file.
#pragma once

#include <string>

namespace temberlo::platform {

// The path separator of this system, as text.
extern const char kPathSeparator[];

// The default data folder with a trailing separator: the machine-wide folder when it is writable,
// else the user's data folder, followed by "Brevold Software" and "Temberlo".
std::string DefaultDataFolder();

// Full path of the running executable; empty when it cannot be found.
std::string ExecutablePath();

}  // namespace temberlo::platform
