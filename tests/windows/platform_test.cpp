// The Win32 platform layer under wine: UTF-8 at the interface reaching the file system as the same
// UTF-16 names, moves that never replace, names found as the file system stores them, temporary files
// and atomic replacement.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h.
#include <shlobj.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "platform/atomic_file.h"
#include "platform/data_folder.h"
#include "platform/file_times.h"
#include "platform/folder_entries.h"
#include "platform/local_addresses.h"
#include "platform/logon.h"
#include "platform/random.h"
#include "platform/temp_file.h"

namespace temberlo::platform {
namespace {

namespace fs = std::filesystem;

// "Prä" and a Cyrillic word: names that no single-byte code page holds together.
constexpr char kForeignName[] = "Pr\xC3\xA4sentation \xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.pptx";
// The same name as kForeignName written as UTF-16, used to create and read files directly so that
// the platform layer's UTF-8 paths can be checked against them.
constexpr wchar_t kForeignWide[] = L"Pr\u00E4sentation \u043F\u0440\u0438\u0432\u0435\u0442.pptx";

// u8string yields char8_t text; copying its bytes into std::string gives the UTF-8 form the
// platform functions take.
std::string Utf8(const fs::path& path) {
  const auto text = path.u8string();
  return std::string(text.begin(), text.end());
}

class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    // The process id keeps concurrent test runs from sharing a folder, and removing it first
    // clears what an earlier run left behind.
    folder_ = fs::path(temp) / ("temberlo-platform-" + std::to_string(::GetCurrentProcessId()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  // The error_code overload keeps a failed cleanup from throwing out of the teardown.
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  std::string Folder() const { return Utf8(folder_); }
  // Binary mode keeps the bytes as written, so the sizes in the listings are the content lengths.
  void Write(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
  }
  std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path folder_;
};

// The data folder is the common application data folder with two subfolders appended, ending in a
// backslash.
TEST_F(PlatformTest, DataFolderIsTheMachineWideApplicationDataFolder) {
  const std::string folder = DefaultDataFolder();
  EXPECT_TRUE(folder.ends_with("\\Brevold Software\\Temberlo\\")) << folder;
  wchar_t common[MAX_PATH];
  ASSERT_TRUE(SUCCEEDED(::SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, common)));
  EXPECT_EQ(folder, Utf8(fs::path(common)) + "\\Brevold Software\\Temberlo\\");
  EXPECT_STREQ(kPathSeparator, "\\");
  EXPECT_TRUE(ExecutablePath().ends_with(".exe")) << ExecutablePath();
}

// ListPlainFiles names only visible regular files: the subfolder, the dot-named file and the file
// with the hidden attribute are all left out, leaving the two whose sizes 4 and 5 are their
// content lengths.
TEST_F(PlatformTest, ForeignNamesReachTheFileSystemAsTheSameUtf16Names) {
  Write(folder_ / kForeignWide, "deck");
  Write(folder_ / L"plain.pptx", "12345");
  fs::create_directories(folder_ / L"sub folder");
  Write(folder_ / L".hidden", "x");
  Write(folder_ / L"marked hidden.txt", "x");
  ::SetFileAttributesW((folder_ / L"marked hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);

  std::set<std::pair<std::string, std::int64_t>> listed;
  for (const auto& file : ListPlainFiles(Folder())) {
    listed.emplace(file.name, file.size);
    // Times come back with two-second resolution, so each listed time is even.
    EXPECT_EQ(file.last_write % 2, 0) << file.name;
  }
  EXPECT_EQ(listed, (std::set<std::pair<std::string, std::int64_t>>{{kForeignName, 4}, {"plain.pptx", 5}}));
  EXPECT_TRUE(IsPlainFile(Folder() + "\\" + kForeignName));
  EXPECT_FALSE(IsPlainFile(Folder() + "\\sub folder"));
  EXPECT_FALSE(IsPlainFile(Folder() + "\\missing"));
  // A missing folder gives an empty list, not an error.
  EXPECT_TRUE(ListPlainFiles(Folder() + "\\missing").empty());
}

// FindNameIgnoringCase returns the name as stored, matching without regard to case also outside
// ASCII (Ä against ä, Cyrillic capitals against small letters), and finds nothing for wildcards,
// parent paths or device names.
TEST_F(PlatformTest, NamesAreFoundAsTheFileSystemStoresThem) {
  Write(folder_ / L"Report.PPTX", "x");
  Write(folder_ / kForeignWide, "x");
  struct Case {
    std::string asked;
    std::optional<std::string> found;
  };
  const Case cases[] = {
      {.asked = "report.pptx", .found = "Report.PPTX"},
      {.asked = "Report.PPTX", .found = "Report.PPTX"},
      {.asked = "PR\xC3\x84SENTATION \xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2.PPTX",
       .found = kForeignName},
      {.asked = "missing.pptx", .found = std::nullopt},
      {.asked = "*.pptx", .found = std::nullopt},
      {.asked = "..\\Report.PPTX", .found = std::nullopt},
      // Device names reach no file, whatever their case or extension.
      {.asked = "CON", .found = std::nullopt},
      {.asked = "nul.pptx", .found = std::nullopt},
      {.asked = "Com1 .pptx", .found = std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(FindNameIgnoringCase(Folder(), c.asked), c.found) << c.asked;
}

// MoveFileNoReplace reports three outcomes; an existing target leaves both files as they were, and
// a device name as target or a missing source fails with the system's text in error.
TEST_F(PlatformTest, MovesNeverReplaceAndFailuresCarryTheSystemsReason) {
  const std::string from = Folder() + "\\" + kForeignName;
  const std::string to = Folder() + "\\moved " + kForeignName;
  Write(folder_ / kForeignWide, "new");
  EXPECT_EQ(MoveFileNoReplace(from, to).status, MoveStatus::kMoved);
  EXPECT_EQ(Read(folder_ / (std::wstring(L"moved ") + kForeignWide)), "new");
  EXPECT_FALSE(fs::exists(folder_ / kForeignWide));

  Write(folder_ / L"other", "other");
  EXPECT_EQ(MoveFileNoReplace(Folder() + "\\other", to).status, MoveStatus::kTargetExists);
  EXPECT_EQ(Read(folder_ / (std::wstring(L"moved ") + kForeignWide)), "new");
  EXPECT_TRUE(fs::exists(folder_ / L"other"));

  Write(folder_ / L"device", "x");
  // lpt1 with an extension still names a device, so the move fails, and aux.txt is likewise not
  // taken for a plain file.
  EXPECT_EQ(MoveFileNoReplace(Folder() + "\\device", Folder() + "\\lpt1.pptx").status, MoveStatus::kFailed);
  EXPECT_FALSE(IsPlainFile(Folder() + "\\aux.txt"));
  EXPECT_TRUE(IsPlainFile(Folder() + "\\device"));

  const auto missing = MoveFileNoReplace(Folder() + "\\missing", Folder() + "\\anywhere");
  EXPECT_EQ(missing.status, MoveStatus::kFailed);
  EXPECT_FALSE(missing.error.empty());
}

TEST_F(PlatformTest, TimesHaveTwoSecondResolutionAndReadInLocalTime) {
  const fs::path file = folder_ / L"timed";
  Write(file, "x");
  const HANDLE handle =
      ::CreateFileW(file.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  // 2021-03-04 05:06:07 UTC.
  const std::uint64_t ticks = (1614834367ull + 11644473600ull) * 10000000ull;
  // FILETIME splits the 64-bit count of 100 ns ticks since 1601 into low and high 32-bit halves;
  // ticks is the Unix time plus the 11644473600 seconds between the two epochs, times 10^7.
  FILETIME written{static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(ticks >> 32)};
  ::SetFileTime(handle, nullptr, nullptr, &written);
  ::CloseHandle(handle);
  // The odd second 1614834367 is read back as the even 1614834366, the two-second step rounding
  // down.
  EXPECT_EQ(LastWriteTime(Utf8(file)), 1614834366);
  EXPECT_EQ(LastWriteTime(Folder() + "\\missing"), std::nullopt);
  // Negative times also round down: -3 goes to -4, not toward zero.
  EXPECT_EQ(FileTimeFromSeconds(-3), -4);
  EXPECT_FALSE(FormatFileTime(1614834366).empty());
}

// A TempFile deletes its file when destroyed unless Release has handed the path over.
TEST_F(PlatformTest, TempFilesBelongToTheirOwnerUntilReleased) {
  std::string kept;
  {
    TempFile file = CreateTempFile("upload", Folder());
    const std::string name =
        fs::path(std::u8string(file.Path().begin(), file.Path().end())).filename().string();
    // The system uses three letters of the prefix.
    EXPECT_TRUE(name.starts_with("upl")) << name;
    file.Write("hello ");
    file.Write(std::string(100000, 'x'));
    kept = file.Release();
  }
  // The kept file holds both writes: 6 bytes of "hello " and 100000 of 'x', 100006 in all.
  EXPECT_EQ(fs::file_size(fs::path(std::u8string(kept.begin(), kept.end()))), 100006u);
  std::string dropped;
  {
    TempFile file = CreateTempFile("upload", Folder());
    file.Write("lost");
    dropped = file.Path();
  }
  // The file dropped without Release is gone once its owner has left the scope.
  EXPECT_FALSE(fs::exists(fs::path(std::u8string(dropped.begin(), dropped.end()))));
  // Creating in a missing folder throws rather than returning an unusable file.
  EXPECT_THROW(CreateTempFile("upload", Folder() + "\\missing"), std::runtime_error);
  const TempFile upload = CreateUploadTempFile();
  EXPECT_TRUE(upload.Path().starts_with(TempFolder())) << upload.Path();
}

TEST_F(PlatformTest, AtomicReplacementLeavesOnlyTheNewContent) {
  const std::string path = Folder() + "\\settings.ini";
  ASSERT_TRUE(ReplaceFileAtomically(path, "first"));
  ASSERT_TRUE(ReplaceFileAtomically(path, "second"));
  EXPECT_EQ(Read(folder_ / L"settings.ini"), "second");
  // Only settings.ini remains, so neither replacement left an intermediate file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
  // A missing parent folder makes the replacement report failure rather than throw.
  EXPECT_FALSE(ReplaceFileAtomically(Folder() + "\\missing\\settings.ini", "x"));
}

TEST(PlatformSystemTest, AddressesRandomBytesAndLogon) {
  const std::regex dotted(R"(\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3})");
  for (const auto& address : HostIPv4Addresses()) EXPECT_TRUE(std::regex_match(address, dotted)) << address;
  unsigned char a[32] = {};
  unsigned char b[32] = {};
  RandomBytes(a, sizeof a);
  RandomBytes(b, sizeof b);
  // Two 32-byte draws that matched would show a source that does not vary.
  EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
  // What never reaches the system (wine accepts every other logon).
  EXPECT_FALSE(OsLogon("", "secret"));
  EXPECT_FALSE(OsLogon("user", ""));
  // The explicit length of 5 keeps the embedded NUL in the name, so OsLogon receives all five
  // bytes.
  EXPECT_FALSE(OsLogon(std::string("us\0er", 5), "secret"));
}

}  // namespace
}  // namespace temberlo::platform
