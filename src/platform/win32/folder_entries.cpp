#include "platform/folder_entries.h"

#include <windows.h>

#include <cwctype>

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

// Names the system reads as a device in every folder: CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9,
// also with an extension or blanks after them. A station file never has one (a read could wait on the
// console, a write reach a port).
bool IsDeviceName(std::wstring_view name) {
  const std::size_t separator = name.find_last_of(L"\\/");
  if (separator != std::wstring_view::npos) name.remove_prefix(separator + 1);
  std::wstring stem(name.substr(0, name.find(L'.')));
  while (!stem.empty() && stem.back() == L' ') stem.pop_back();
  for (auto& c : stem) c = static_cast<wchar_t>(::towupper(c));
  if (stem == L"CON" || stem == L"PRN" || stem == L"AUX" || stem == L"NUL") return true;
  return stem.size() == 4 && (stem.starts_with(L"COM") || stem.starts_with(L"LPT")) && stem[3] >= L'1' &&
         stem[3] <= L'9';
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
  if (!IsSingleName(name) || IsDeviceName(win32::Widen(name))) return std::nullopt;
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
  const std::wstring wide = win32::Widen(path);
  if (IsDeviceName(wide)) return false;
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && IsPlainAttributes(attributes);
}

MoveOutcome MoveFileNoReplace(const std::string& from, const std::string& to) {
  const std::wstring target = win32::Widen(to);
  if (IsDeviceName(target)) return {MoveStatus::kFailed, "The name is reserved for a device"};
  // MoveFileW never replaces an existing file, and copies when the target is on another volume.
  if (::MoveFileW(win32::Widen(from).c_str(), target.c_str())) return {MoveStatus::kMoved, {}};
  const DWORD error = ::GetLastError();
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return {MoveStatus::kTargetExists, {}};
  return {MoveStatus::kFailed, win32::ErrorText(error)};
}

}  // namespace temberlo::platform
