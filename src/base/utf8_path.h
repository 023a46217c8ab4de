// Paths are held as UTF-8 text. A std::filesystem::path made straight from a std::string reads it in
// the system's narrow code page, which on Windows is not UTF-8; these conversions say which it is.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace temberlo {

inline std::filesystem::path PathFromUtf8(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string Utf8FromPath(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace temberlo
