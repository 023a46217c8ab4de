// The version reader where executables carry no version block: this program's own version is fixed at
// build time.
#include <filesystem>
#include <system_error>

#include "platform/data_folder.h"
#include "shell/version.h"
#include "shell/version_info.h"

namespace temberlo {

void ReadVersionInfo(const std::string& path, TFileVersionInfo& info) {
  info = TFileVersionInfo{};
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (error || !std::filesystem::is_regular_file(status)) return;
  const bool executable =
      (status.permissions() & std::filesystem::perms::owner_exec) != std::filesystem::perms::none;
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
