/*
 * Converts between FILETIME and Unix seconds, rounds every stored time down to an even second, and
 * shows a time as the user's short date plus clock in local time. LastWriteTime reads through
 * these helpers, so a time read and later formatted stays on the same even-second grid.
 */
#include "platform/file_times.h"

#include <windows.h>

#include "platform/win32/wide_text.h"

namespace temberlo::platform {

namespace {

// FILETIME counts 100-nanosecond steps since 1601-01-01 UTC.
constexpr std::int64_t kTicksPerSecond = 10'000'000;
constexpr std::int64_t kSecondsFrom1601To1970 = 11'644'473'600;

std::int64_t UnixSeconds(const FILETIME& time) {
  const std::int64_t ticks =
      static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
  // Integer division truncates toward zero, so ticks are cut to whole seconds before the epoch
  // shift.
  return ticks / kTicksPerSecond - kSecondsFrom1601To1970;
}

FILETIME FromUnixSeconds(std::int64_t seconds) {
  const auto ticks = static_cast<std::uint64_t>((seconds + kSecondsFrom1601To1970) * kTicksPerSecond);
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
  time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return time;
}

}  // namespace

FileTime FileTimeFromSeconds(std::int64_t unix_seconds) {
  // Floors to an even number, also for negatives: 7 gives 6, and -3 gives -3 - ((-1 + 2) % 2) =
  // -4.
  return unix_seconds - ((unix_seconds % 2) + 2) % 2;
}

std::optional<FileTime> LastWriteTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(win32::Widen(path).c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  return FileTimeFromSeconds(UnixSeconds(data.ftLastWriteTime));
}

std::string FormatFileTime(FileTime time) {
  // Earlier times would give negative ticks, which FILETIME cannot hold.
  if (time < -kSecondsFrom1601To1970) return std::string();
  const FILETIME utc_time = FromUnixSeconds(time);
  SYSTEMTIME utc{};
  SYSTEMTIME local{};
  if (!::FileTimeToSystemTime(&utc_time, &utc) || !::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
    return std::string();
  }
  wchar_t date[128] = {};
  if (::GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &local, nullptr, date, 128, nullptr) == 0) {
    return std::string();
  }
  std::wstring text = date;
  // At exactly local midnight only the date is shown.
  if (local.wHour != 0 || local.wMinute != 0 || local.wSecond != 0) {
    wchar_t clock[128] = {};
    if (::GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &local, nullptr, clock, 128) != 0) {
      text += L' ';
      text += clock;
    }
  }
  return win32::Narrow(text);
}

}  // namespace temberlo::platform
