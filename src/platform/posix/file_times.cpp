/*
 * Turns stat modification times into even-second FileTime values and writes them as text in the
 * environment's locale, which is looked up once and shared by every call.
 */
#include "platform/file_times.h"

#include <sys/stat.h>

#include <ctime>
#include <iomanip>
#include <locale>
#include <sstream>
#include <stdexcept>

#include "base/text.h"

namespace temberlo::platform {

namespace {

// The environment's locale, read once; the classic one when the environment names a locale that is
// not installed.
const std::locale& EnvironmentLocale() {
  static const std::locale locale = [] {
    try {
      // An empty name asks for the locale that the environment names; it throws when that locale
      // is not installed.
      return std::locale("");
    } catch (const std::runtime_error&) {
      return std::locale::classic();
    }
  }();
  return locale;
}

}  // namespace

FileTime FileTimeFromSeconds(std::int64_t unix_seconds) {
  // Rounds toward minus infinity, also before 1970: 7 gives 6, and -3 gives -3 - 1 = -4, because
  // -3 % 2 is -1 in C++.
  return unix_seconds - ((unix_seconds % 2) + 2) % 2;
}

std::optional<FileTime> LastWriteTime(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileTimeFromSeconds(static_cast<std::int64_t>(info.st_mtime));
}

std::string FormatFileTime(FileTime time) {
  const auto seconds = static_cast<std::time_t>(time);
  std::tm local{};
  if (::localtime_r(&seconds, &local) == nullptr) return std::string();
  std::ostringstream text;
  text.imbue(EnvironmentLocale());
  text << std::put_time(&local, "%x");
  if (local.tm_hour != 0 || local.tm_min != 0 || local.tm_sec != 0)
    text << ' ' << std::put_time(&local, "%X");
  return SanitizeUtf8(text.str());
}

}  // namespace temberlo::platform
