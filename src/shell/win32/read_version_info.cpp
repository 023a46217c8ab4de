// The version reader on Windows: the shell's file information and the executable's version block.
#include <windows.h>
// After windows.h, which defines the types they use.
#include <shellapi.h>
#include <winver.h>

#include <cwchar>
#include <vector>

#include "platform/win32/wide_text.h"
#include "shell/version_info.h"

namespace temberlo {

namespace {

std::wstring Widen(const std::string& utf8) { return platform::win32::Widen(utf8); }

// A null pointer gives an empty string; otherwise exactly `length` wide characters are converted.
std::string Narrow(const wchar_t* text, std::size_t length) {
  return text == nullptr ? std::string() : platform::win32::Narrow(std::wstring_view(text, length));
}

// The text of a version value, up to its terminating zero.
std::string ValueText(const void* value, UINT length) {
  // `length` counts wide characters. Example: L"1.0\0\0" with length 5 stops at the zero and gives
  // "1.0"; a value with no zero stops at `length`.
  const auto* text = static_cast<const wchar_t*>(value);
  std::size_t size = 0;
  while (size < length && text[size] != L'\0') ++size;
  return Narrow(text, size);
}

}  // namespace

void ReadVersionInfo(const std::string& path, TFileVersionInfo& info) {
  // Reset first, so that every early return leaves the fields not found at their defaults.
  info = TFileVersionInfo{};
  // The shell's queries want the system's own form of the path (drive, backslashes).
  std::wstring file = Widen(path);
  wchar_t full[MAX_PATH];
  // A failure returns 0, and a result that does not fit returns the size it would need (MAX_PATH
  // or more). In either case the widened path is used as given.
  const DWORD full_length = ::GetFullPathNameW(file.c_str(), MAX_PATH, full, nullptr);
  if (full_length > 0 && full_length < MAX_PATH) file.assign(full, full_length);

  SHFILEINFOW shell_info{};
  if (::SHGetFileInfoW(file.c_str(), 0, &shell_info, sizeof shell_info, SHGFI_TYPENAME) != 0) {
    // szTypeName is an array of 80 wide characters, hence the bound.
    info.FileType = ValueText(shell_info.szTypeName, 80);
  }
  // A file that is not an executable gets only its FileType filled.
  if (::SHGetFileInfoW(file.c_str(), 0, nullptr, 0, SHGFI_EXETYPE) == 0) return;

  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(file.c_str(), &ignored);
  // A size of 0 means the file has no version block, or the size could not be read.
  if (static_cast<int>(size) <= 0) return;
  std::vector<unsigned char> block(size);
  if (!::GetFileVersionInfoW(file.c_str(), 0, size, block.data())) return;

  void* value = nullptr;
  UINT length = 0;
  // Only the first language and code page pair is used: the low word is the language and the high
  // word is the code page. Example: 0x04B00409 gives language 0x0409 and code page 0x04B0, so the
  // sub-block becomes "\\StringFileInfo\\040904B0\\CompanyName".
  if (::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length) && length >= 4) {
    const DWORD translation = *static_cast<const DWORD*>(value);
    const unsigned language = translation & 0xFFFF;
    const unsigned code_page = (translation >> 16) & 0xFFFF;
    struct Named {
      const wchar_t* name;
      std::string TFileVersionInfo::*field;
    };
    // Member pointers let one loop fill each string field; a name absent from the block leaves its
    // field empty.
    static const Named kStrings[] = {
        {L"CompanyName", &TFileVersionInfo::CompanyName},
        {L"FileDescription", &TFileVersionInfo::FileDescription},
        {L"FileVersion", &TFileVersionInfo::FileVersion},
        {L"InternalName", &TFileVersionInfo::InternalName},
        {L"LegalCopyRight", &TFileVersionInfo::LegalCopyRight},
        {L"LegalTradeMarks", &TFileVersionInfo::LegalTradeMarks},
        {L"OriginalFileName", &TFileVersionInfo::OriginalFileName},
        {L"ProductName", &TFileVersionInfo::ProductName},
        {L"ProductVersion", &TFileVersionInfo::ProductVersion},
        {L"Comments", &TFileVersionInfo::Comments},
        {L"SpecialBuild", &TFileVersionInfo::SpecialBuildStr},
        {L"PrivateBuild", &TFileVersionInfo::PrivateBuildStr},
    };
    for (const auto& entry : kStrings) {
      wchar_t sub_block[128];
      // The longest path built, with "OriginalFileName", is 41 characters, well inside 128.
      std::swprintf(sub_block, 128, L"\\StringFileInfo\\%04X%04X\\%ls", language, code_page, entry.name);
      if (::VerQueryValueW(block.data(), sub_block, &value, &length) && length > 0) {
        info.*entry.field = ValueText(value, length);
      }
    }
  }

  // The root block holds the fixed information; it is read even when no translation was found.
  if (::VerQueryValueW(block.data(), L"\\", &value, &length) && length >= sizeof(VS_FIXEDFILEINFO)) {
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    // Only flags that dwFileFlagsMask marks as valid are counted.
    const DWORD flags = fixed->dwFileFlags & fixed->dwFileFlagsMask;
    info.DebugBuild = (flags & VS_FF_DEBUG) != 0;
    info.PreRelease = (flags & VS_FF_PRERELEASE) != 0;
    info.Patched = (flags & VS_FF_PATCHED) != 0;
    info.PrivateBuild = (flags & VS_FF_PRIVATEBUILD) != 0;
    info.InfoInferred = (flags & VS_FF_INFOINFERRED) != 0;
    info.SpecialBuild = (flags & VS_FF_SPECIALBUILD) != 0;
    info.FileFunction = FileFunction(fixed->dwFileType, fixed->dwFileSubtype);
  }
}

}  // namespace temberlo
