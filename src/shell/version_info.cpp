#include "shell/version_info.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/data_folder.h"
#include "shell/version.h"

namespace temberlo {

std::string FileFunction(std::uint32_t file_type, std::uint32_t file_subtype) {
  static const char* const kDrivers[] = {"Unknown Driver",  "Printer Driver", "Keyboard Driver",
                                         "Language Driver", "Display Driver", "Mouse Driver",
                                         "Network Driver",  "System Driver",  "InstallableDriver",
                                         "Sound Driver",    "Communications Driver"};
  static const char* const kFonts[] = {"Unknown Font", "Raster Font", "Vector Font", "Truetype Font"};
  switch (file_type) {
    case 0: return "Unknown";
    case 1: return "Application";
    case 2: return "DLL";
    case 3: return file_subtype <= 10 ? kDrivers[file_subtype] : "";
    case 4: return file_subtype <= 3 ? kFonts[file_subtype] : "";
    case 5: {
      char hex[9];
      std::snprintf(hex, sizeof hex, "%08X", file_subtype);
      return std::string("Virtual Defice Identifier = ") + hex;
    }
    case 7: return "Static-link Library";
    default: return "";
  }
}

void ReadVersionInfo(const std::string& path, TFileVersionInfo& info) {
  info = TFileVersionInfo{};
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (error || !std::filesystem::is_regular_file(status)) return;
  const bool executable = (status.permissions() & std::filesystem::perms::owner_exec) != std::filesystem::perms::none;
  info.FileType = executable ? "Program" : "File";
  if (!executable) return;
  // Linux executables carry no version block; this program's own version is fixed at build time, and
  // the build marks it as a pre-release application, as its Windows version block does.
  const auto self = platform::ExecutablePath();
  if (self.empty() || !std::filesystem::equivalent(self, path, error) || error) return;
  info.FileVersion = kBuildVersion;
  info.ProductVersion = kBuildVersion;
  info.ProductName = "Temberlo";
  info.CompanyName = "Brevold Software";
  info.FileDescription = "Temberlo presentation station";
  info.OriginalFileName = std::filesystem::path(path).filename().string();
  info.InternalName = "temberlo";
  info.FileFunction = FileFunction(1, 0);
  info.PreRelease = true;
}

}  // namespace temberlo
