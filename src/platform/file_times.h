// Last-write times of files at two-second resolution, and their text in the process locale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace temberlo::platform {

// Seconds since 1970-01-01 UTC, rounded down to an even second, so that times compare the same way
// on every file system. nullopt when the file cannot be read.
using FileTime = std::int64_t;
FileTime FileTimeFromSeconds(std::int64_t unix_seconds);
std::optional<FileTime> LastWriteTime(const std::string& path);

// The time in local time as the environment's locale writes it (LC_TIME, else LANG; the C locale
// when that is unset or not installed): the locale's date ("%x"), a blank and its time ("%X"). At
// exactly midnight the time part is left out. Always valid UTF-8.
std::string FormatFileTime(FileTime time);

}  // namespace temberlo::platform
