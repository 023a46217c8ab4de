// Paths handed to the stand-in are UTF-8 text on every system.
#pragma once

#include <filesystem>
#include <string>

namespace temberlo::presenter {

inline std::filesystem::path PathFromUtf8(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// The last component of a UTF-8 path, as UTF-8.
inline std::string FileNameOf(const std::string& utf8_path) {
  std::u8string name = PathFromUtf8(utf8_path).filename().u8string();
  return std::string(name.begin(), name.end());
}

}  // namespace temberlo::presenter
