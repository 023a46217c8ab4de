// The version reader on the built program's own version block, and on files without one.
#include "shell/version_info.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace temberlo {
namespace {

// The program under test, given by the build.
constexpr char kProgram[] = TEMBERLO_PROGRAM;

TEST(VersionInfoTest, TheProgramsOwnBlockGivesItsVersionTypeAndFlags) {
  TFileVersionInfo info;
  ReadVersionInfo(kProgram, info);
  EXPECT_EQ(info.FileVersion, "1.0.1.96");
  EXPECT_EQ(info.ProductVersion, "1.0.1.96");
  EXPECT_EQ(info.FileFunction, "Application");
  EXPECT_EQ(info.CompanyName, "Brevold Software");
  EXPECT_EQ(info.OriginalFileName, "temberlo.exe");
  EXPECT_EQ(info.LegalCopyRight, "Brevold Software");
  EXPECT_TRUE(info.Comments.empty());
  EXPECT_TRUE(info.PreRelease);
  EXPECT_FALSE(info.DebugBuild || info.Patched || info.PrivateBuild || info.SpecialBuild ||
               info.InfoInferred);
}

TEST(VersionInfoTest, OnlyTheFirstTranslationCountsAndFlagsNeedTheirMaskBit) {
  // The test's other program carries a block whose first translation has no strings, and whose flags
  // mask covers debug and patched but not the special-build flag that is set too.
  TFileVersionInfo info;
  ReadVersionInfo(TEMBERLO_OTHER_PROGRAM, info);
  EXPECT_TRUE(info.FileVersion.empty());
  EXPECT_TRUE(info.CompanyName.empty());
  EXPECT_EQ(info.FileFunction, "Application");
  EXPECT_TRUE(info.DebugBuild);
  EXPECT_TRUE(info.Patched);
  EXPECT_FALSE(info.SpecialBuild);
  EXPECT_FALSE(info.PreRelease);
}

TEST(VersionInfoTest, ADocumentOrAMissingFileGivesNoVersion) {
  const auto document = std::filesystem::temp_directory_path() / "temberlo-version-test.txt";
  std::ofstream(document) << "not a program";
  TFileVersionInfo info;
  info.FileVersion = "stale";
  ReadVersionInfo(document.string(), info);
  EXPECT_TRUE(info.FileVersion.empty());
  EXPECT_TRUE(info.FileFunction.empty());
  EXPECT_FALSE(info.PreRelease);
  std::filesystem::remove(document);

  ReadVersionInfo("C:\\no such folder\\no such file.exe", info);
  EXPECT_TRUE(info.FileType.empty());
  EXPECT_TRUE(info.FileVersion.empty());
}

}  // namespace
}  // namespace temberlo
