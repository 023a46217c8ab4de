// The version information of an executable file, and the version text the pages show.
#pragma once

#include <cstdint>
#include <string>

namespace temberlo {

struct TFileVersionInfo {
  std::string FileType;
  std::string CompanyName;
  std::string FileDescription;
  std::string FileVersion;
  std::string InternalName;
  std::string LegalCopyRight;
  std::string LegalTradeMarks;
  std::string OriginalFileName;
  std::string ProductName;
  std::string ProductVersion;
  std::string Comments;
  std::string SpecialBuildStr;
  std::string PrivateBuildStr;
  std::string FileFunction;
  bool DebugBuild = false;
  bool PreRelease = false;
  bool SpecialBuild = false;
  bool PrivateBuild = false;
  bool Patched = false;
  bool InfoInferred = false;
};

// The description of a file type and subtype from a fixed file-information block.
std::string FileFunction(std::uint32_t file_type, std::uint32_t file_subtype);

// Fills `info` for the file at `path`. Never fails: what cannot be read stays empty or false. Where
// executables carry no version block, an executable that is this program gets the version fixed at
// build time.
void ReadVersionInfo(const std::string& path, TFileVersionInfo& info);

}  // namespace temberlo
