#include "platform/data_folder.h"

#include <shlobj.h>
#include <windows.h>

#include <vector>

#include "platform/win32/wide_text.h"

namespace temberlo::platform {

const char kPathSeparator[] = "\\";

namespace {

// The folder `base` + "\Brevold Software\Temberlo\", created when missing, if this account can
// write there; empty otherwise.
std::string WritableStationFolder(int csidl) {
  wchar_t base[MAX_PATH] = {};
  if (FAILED(::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, base))) return {};
  std::wstring folder = base;
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  folder += L"Brevold Software";
  ::CreateDirectoryW(folder.c_str(), nullptr);
  folder += L"\\Temberlo\\";
  ::CreateDirectoryW(folder.c_str(), nullptr);
  // A file that disappears when closed tells whether this account may write in the folder.
  const HANDLE probe =
      ::CreateFileW((folder + L"write-probe.tmp").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return {};
  ::CloseHandle(probe);
  return win32::Narrow(folder);
}

}  // namespace

std::string DefaultDataFolder() {
  // The machine-wide application data, else the account's own (where the machine-wide folder was
  // made by another account that keeps it to itself).
  std::string folder = WritableStationFolder(CSIDL_COMMON_APPDATA);
  if (folder.empty()) folder = WritableStationFolder(CSIDL_LOCAL_APPDATA);
  return folder.empty() ? std::string(".\\Brevold Software\\Temberlo\\") : folder;
}

std::string ExecutablePath() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) return win32::Narrow(std::wstring_view(buffer.data(), length));
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace temberlo::platform
