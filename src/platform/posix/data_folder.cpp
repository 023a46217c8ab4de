/*
 * Picks the data folder and finds the running executable. The data folder is the machine-wide
 * /var/lib when it is writable, else the user's data folder, else the current folder; the
 * executable comes from the /proc/self/exe link.
 */
#include "platform/data_folder.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace temberlo::platform {

const char kPathSeparator[] = "/";

namespace {

bool IsWritableFolder(const std::filesystem::path& folder) {
  std::error_code error;
  // The error_code overload keeps a missing or unreadable folder from throwing, and access checks
  // whether the folder may be written.
  return std::filesystem::is_directory(folder, error) && ::access(folder.c_str(), W_OK) == 0;
}

}  // namespace

std::string DefaultDataFolder() {
  std::filesystem::path base = "/var/lib";
  if (!IsWritableFolder(base)) {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
      base = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
      base = std::filesystem::path(home) / ".local" / "share";
    } else {
      base = ".";
    }
  }
  return (base / "Brevold Software" / "Temberlo").string() + "/";
}

std::string ExecutablePath() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

}  // namespace temberlo::platform
