#include "platform/folder_entries.h"

#include <windows.h>

#include "base/text.h"
#include "platform/win32/wide_text.h"

namespace temberlo::platform {

namespace {

std::wstring InFolder(const std::string& folder, std::wstring_view name) {
  std::wstring path = win32::Widen(folder);
  if (!path.empty() && path.back() != L'\\' && path.back() != L'/') path += L'\\';
  path += name;
  return path;
}

class FindHandle {
 public:
  explicit FindHandle(HANDLE handle) : handle_(handle) {}
  ~FindHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) ::FindClose(handle_);
  }
  FindHandle(const FindHandle&) = delete;
  FindHandle& operator=(const FindHandle&) = delete;
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

// Plain files only: no folder, no link or other reparse point, no device.
bool IsPlainAttributes(DWORD attributes) {
  return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) ==
         0;
}

std::int64_t UnixSeconds(const FILETIME& time) {
  const std::int64_t ticks =
      static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
  return ticks / 10'000'000 - 11'644'473'600;
}

// Names the file system would read as patterns or as a path rather than as one entry.
bool IsSingleName(const std::string& name) {
  return !name.empty() && name.find_first_of("*?/\\<>|\"") == std::string::npos && name != "." &&
         name != "..";
}

}  // namespace

std::vector<PlainFile> ListPlainFiles(const std::string& folder) {
  std::vector<PlainFile> files;
  WIN32_FIND_DATAW entry{};
  FindHandle find(::FindFirstFileExW(InFolder(folder, L"*").c_str(), FindExInfoBasic, &entry,
                                     FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
  if (!find.valid()) return files;
  do {
    if (entry.cFileName[0] == L'.') continue;
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0 || !IsPlainAttributes(entry.dwFileAttributes)) {
      continue;
    }
    const std::int64_t size = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow);
    files.push_back(
        {win32::Narrow(entry.cFileName), size, FileTimeFromSeconds(UnixSeconds(entry.ftLastWriteTime))});
  } while (::FindNextFileW(find.get(), &entry));
  return files;
}

std::optional<std::string> FindNameIgnoringCase(const std::string& folder, const std::string& name) {
  if (!IsSingleName(name)) return std::nullopt;
  // The file system compares names without regard to case and answers with the name as it stored it.
  WIN32_FIND_DATAW entry{};
  {
    FindHandle find(::FindFirstFileExW(InFolder(folder, win32::Widen(name)).c_str(), FindExInfoBasic, &entry,
                                       FindExSearchNameMatch, nullptr, 0));
    if (find.valid()) return win32::Narrow(entry.cFileName);
  }
  // Letters whose case the file system keeps apart but the folding joins.
  FindHandle find(::FindFirstFileExW(InFolder(folder, L"*").c_str(), FindExInfoBasic, &entry,
                                     FindExSearchNameMatch, nullptr, 0));
  if (!find.valid()) return std::nullopt;
  const std::string wanted = FoldCase(name);
  do {
    const std::wstring_view candidate = entry.cFileName;
    if (candidate == L"." || candidate == L"..") continue;
    std::string narrow = win32::Narrow(candidate);
    if (FoldCase(narrow) == wanted) return narrow;
  } while (::FindNextFileW(find.get(), &entry));
  return std::nullopt;
}

bool IsPlainFile(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(win32::Widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && IsPlainAttributes(attributes);
}

MoveOutcome MoveFileNoReplace(const std::string& from, const std::string& to) {
  // MoveFileW never replaces an existing file, and copies when the target is on another volume.
  if (::MoveFileW(win32::Widen(from).c_str(), win32::Widen(to).c_str())) return {MoveStatus::kMoved, {}};
  const DWORD error = ::GetLastError();
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return {MoveStatus::kTargetExists, {}};
  return {MoveStatus::kFailed, win32::ErrorText(error)};
}

}  // namespace temberlo::platform
