/*
 * Checks the upload temporary files inside a fixture that points TMPDIR at a fresh folder and
 * fails on leftovers. It covers where the files are created, their mode, buffered writing, handing
 * a file over with Release, and deletion on destruction or move-assignment.
 */
#include "platform/temp_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>

#include "temp_dir_fixture.h"

namespace temberlo::platform {
namespace {

using TempFileTest = testing::TempDirTest;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// All twenty files stay open in the vector while their names are collected, so the set size proves
// that files alive at the same time never share a path.
TEST_F(TempFileTest, UploadFilesAreNewEmptyPrivateAndUnique) {
  std::set<std::string> paths;
  std::vector<TempFile> files;
  for (int i = 0; i < 20; ++i) {
    TempFile file = CreateUploadTempFile();
    ASSERT_TRUE(file.IsOpen());
    const std::filesystem::path path = file.Path();
    EXPECT_EQ(path.parent_path(), std::filesystem::path(Dir()));
    EXPECT_TRUE(path.filename().string().starts_with("upload")) << path;
    EXPECT_EQ(std::filesystem::file_size(path), 0U);
    struct stat info {};
    ASSERT_EQ(::stat(file.Path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600U);
    paths.insert(file.Path());
    files.push_back(std::move(file));
  }
  EXPECT_EQ(paths.size(), 20U);
}

TEST_F(TempFileTest, DestructorDeletesAndReleaseHandsOver) {
  std::string kept;
  {
    TempFile deleted = CreateUploadTempFile();
    deleted.Write("gone");
    TempFile released = CreateUploadTempFile();
    released.Write("first ");
    released.Write(std::string(200 * 1024, 'x'));  // larger than the write buffer
    released.Write(" last");
    // Release returns the path and leaves the object empty, so leaving the scope deletes only the
    // other file, and the kept file holds all three writes in order.
    kept = released.Release();
    EXPECT_FALSE(released.IsOpen());
    EXPECT_TRUE(released.Path().empty());
  }
  EXPECT_EQ(Files().size(), 1U);
  EXPECT_EQ(ReadFile(kept), "first " + std::string(200 * 1024, 'x') + " last");
  // Removing the kept file lets the fixture's leftover check in TearDown pass.
  std::filesystem::remove(kept);
}

TEST_F(TempFileTest, MovedFromValueOwnsNothing) {
  TempFile first = CreateUploadTempFile();
  const std::string path = first.Path();
  TempFile second = std::move(first);
  EXPECT_TRUE(first.Path().empty());  // NOLINT(bugprone-use-after-move): moved-from state is defined
  // Assigning an empty TempFile over the owner deletes the file it held.
  second = TempFile();
  EXPECT_FALSE(std::filesystem::exists(path));
}

// After Close the file stays on disk and owned, and writing throws; the destructor still deletes
// the file, or TearDown would fail.
TEST_F(TempFileTest, FlushAndCloseKeepTheFileOwned) {
  TempFile file = CreateUploadTempFile();
  file.Write("abc");
  file.Flush();
  EXPECT_EQ(ReadFile(file.Path()), "abc");
  file.Close();
  EXPECT_FALSE(file.IsOpen());
  EXPECT_THROW(file.Write("more"), std::runtime_error);
  EXPECT_TRUE(std::filesystem::exists(file.Path()));
}

TEST_F(TempFileTest, MissingFolderIsAnError) {
  EXPECT_THROW(CreateTempFile("upload", Dir() + "/no/such/folder"), std::runtime_error);
}

}  // namespace
}  // namespace temberlo::platform
