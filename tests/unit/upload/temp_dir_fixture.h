// A fresh, private temporary folder per test, set as TMPDIR so that every upload file of the test lands
// there; the test fails when a file is left behind.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace temberlo::testing {

class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "temberlo-upload-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    const char* old = std::getenv("TMPDIR");
    had_tmpdir_ = old != nullptr;
    if (had_tmpdir_) old_tmpdir_ = old;
    ::setenv("TMPDIR", dir_.c_str(), 1);
  }

  void TearDown() override {
    EXPECT_TRUE(Files().empty()) << "temporary files left behind in " << dir_;
    if (had_tmpdir_) {
      ::setenv("TMPDIR", old_tmpdir_.c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // The names of the files in the test's temporary folder.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  const std::string& Dir() const { return dir_; }

 private:
  std::string dir_;
  std::string old_tmpdir_;
  bool had_tmpdir_ = false;
};

}  // namespace temberlo::testing
