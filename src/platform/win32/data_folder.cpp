#include "platform/data_folder.h"

#include <shlobj.h>
#include <windows.h>

#include <vector>

#include "platform/win32/wide_text.h"

namespace temberlo::platform {

const char kPathSeparator[] = "\\";

std::string DefaultDataFolder() {
  wchar_t base[MAX_PATH] = {};
  std::string folder;
  if (SUCCEEDED(::SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, base))) {
    folder = win32::Narrow(base);
  }
  // Without the machine-wide folder the data stays beside the working folder.
  if (folder.empty()) folder = ".";
  if (folder.back() != '\\') folder += '\\';
  return folder + "Brevold Software\\Temberlo\\";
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
