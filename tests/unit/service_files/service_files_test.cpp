// The file store: checked names, comma lists, listing, the latest file, deleting, completing uploads,
// upload progress and the slide image lookup.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <future>
#include <set>

#include "platform/file_times.h"
#include "platform/folder_entries.h"
#include "service/comma_list.h"
#include "service/file_name.h"
#include "service_testing/service_harness.h"
#include "upload/dl_records.h"

namespace temberlo {
namespace {

using temberlo::test_support::ReadFile;
using temberlo::test_support::ServiceHarness;
using temberlo::test_support::SetFileTime;
using temberlo::test_support::TempFolder;
using temberlo::test_support::WriteFile;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace fs = std::filesystem;

// File times are formatted in the C locale and UTC in this test program.
class FixedLocaleAndZone : public ::testing::Environment {
 public:
  // Runs once before any test, so every later call to the file-time formatting sees the C locale
  // and UTC; the expected time strings below depend on this.
  void SetUp() override {
    ::setenv("LC_ALL", "C", 1);
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
};
// Registering through a namespace-scope initializer adds the environment before the tests run,
// without a custom main.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new FixedLocaleAndZone);

// Collects only the direct entries of the folder, so an image folder shows up as its own name and
// its contents are never listed.
std::set<std::string> FilesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Each case checks whether a single plain path component is accepted; separators of either kind,
// drive prefixes, control characters and the names "." and ".." are refused.
TEST(FileName, AcceptsOnlySinglePlainComponents) {
  const struct {
    const char* text;
    bool valid;
  } cases[] = {
      {.text = "talk.pptx", .valid = true},    {.text = "b c.pptx", .valid = true},
      {.text = "Prüfung.odp", .valid = true},  {.text = ".hidden", .valid = true},
      {.text = "...", .valid = true},          {.text = "", .valid = false},
      {.text = ".", .valid = false},           {.text = "..", .valid = false},
      {.text = "../x.pptx", .valid = false},   {.text = "a/b", .valid = false},
      {.text = "/etc", .valid = false},        {.text = "..\\x.pptx", .valid = false},
      {.text = "c:x.pptx", .valid = false},    {.text = "tab\there", .valid = false},
      {.text = "line\nbreak", .valid = false}, {.text = "del\x7f", .valid = false},
  };
  for (const auto& c : cases) {
    const auto name = FileName::Make(c.text);
    // The text is streamed on failure so the failing case can be identified.
    EXPECT_EQ(name.has_value(), c.valid) << c.text;
    if (name) {
      // An accepted name must keep its text unchanged, including non-ASCII letters.
      EXPECT_EQ(name->str(), c.text);
    }
  }
  // Every dot becomes an underscore and ".slides" is appended, so "a.b.pptx" gives
  // "a_b_pptx.slides".
  EXPECT_EQ(FileName::Make("a.b.pptx")->ImageFolderName(), "a_b_pptx.slides");
  // The length of 3 keeps the embedded NUL in the string, which must be refused rather than cut
  // short.
  EXPECT_FALSE(FileName::Make(std::string("a\0b", 3)));
}

// Items may be quoted, with a doubled quote standing for one quote; an unterminated quote takes
// the rest of the text; empty items between commas are kept, but a trailing comma followed only by
// blanks adds none; a NUL ends the text.
TEST(CommaList, SplitsByTheListRules) {
  const struct {
    std::string text;
    std::vector<std::string> items;
  } cases[] = {
      {.text = "", .items = {}},
      {.text = "  \t ", .items = {}},
      {.text = "\"a.pptx\",\"b c.pptx\"", .items = {"a.pptx", "b c.pptx"}},
      {.text = "a.pptx b.pptx", .items = {"a.pptx", "b.pptx"}},
      {.text = "  a.pptx ,  b.pptx", .items = {"a.pptx", "b.pptx"}},
      {.text = "\"q\"\"uote\"", .items = {"q\"uote"}},
      {.text = "\"no end, here", .items = {"no end, here"}},
      {.text = "a,,b", .items = {"a", "", "b"}},
      {.text = "a,", .items = {"a", ""}},
      {.text = "a, ", .items = {"a"}},
      {.text = ",a", .items = {"", "a"}},
      {.text = "\"a\"b,c", .items = {"a", "b", "c"}},
      {.text = "\"\"", .items = {""}},
      {.text = std::string("a\0,b", 4), .items = {"a"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitCommaList(c.text), c.items) << c.text;
}

TEST(FileTimes, TwoSecondResolutionAndLocaleText) {
  // File times are rounded down to an even second, so 11 gives 10 and 10 stays 10.
  EXPECT_EQ(platform::FileTimeFromSeconds(11), 10);
  EXPECT_EQ(platform::FileTimeFromSeconds(10), 10);
  // Rounding goes toward minus infinity, not toward zero, so -1 gives -2.
  EXPECT_EQ(platform::FileTimeFromSeconds(-1), -2);
  // 2024-03-05 14:07:09 UTC, and one second after midnight of that day.
  EXPECT_EQ(platform::FormatFileTime(platform::FileTimeFromSeconds(1709647629)), "03/05/24 14:07:08");
  // A time that rounds to exactly midnight is formatted as the date alone, without a time part.
  EXPECT_EQ(platform::FormatFileTime(platform::FileTimeFromSeconds(1709596801)), "03/05/24");

  TempFolder folder;
  WriteFile(folder.path() / "f");
  SetFileTime(folder.path() / "f", 1709647629);
  // The stored time 1709647629 is read back rounded down to 1709647628.
  EXPECT_EQ(platform::LastWriteTime((folder.path() / "f").string()), 1709647628);
  // A missing file gives no value instead of an error.
  EXPECT_EQ(platform::LastWriteTime((folder.path() / "missing").string()), std::nullopt);
}

TEST(FileList, FirstListingCreatesTheFolderAndListsOnlyPlainFiles) {
  ServiceHarness h;
  auto bob = ServiceHarness::RequestAs("Bob");
  // Listing before the user folder exists is expected to create it and return an empty list.
  EXPECT_THAT(h.Call(bob, [](TpptServObj& s) { return s.getFileList(); }), IsEmpty());
  EXPECT_TRUE(fs::is_directory(h.UserFolder("Bob")));
  // With no files the latest file name is the empty string.
  EXPECT_EQ(h.Call(bob, [](TpptServObj& s) { return s.getLastFile(); }), "");

  WriteFile(h.UserFolder("Bob") / "talk.pptx", "12345");
  WriteFile(h.UserFolder("Bob") / "talk_pptx.slides" / "slide1.png");
  WriteFile(h.UserFolder("Bob") / ".hidden");
  // The symbolic link, the dot file and the image folder must all be left out, so only talk.pptx
  // is expected in the listing below.
  fs::create_symlink("/etc/passwd", h.UserFolder("Bob") / "link");
  SetFileTime(h.UserFolder("Bob") / "talk.pptx", 1709647629);
  const Tfra files = h.Call(bob, [](TpptServObj& s) { return s.getFileList(); });
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].filename, "talk.pptx");
  EXPECT_EQ(files[0].filesize, 5);
  // The size is the byte count of "12345", and the time is the rounded and formatted value of the
  // time set above.
  EXPECT_EQ(files[0].filetime, "03/05/24 14:07:08");

  // The same user logged in with other letter case sees the same folder.
  auto bob_lower = ServiceHarness::RequestAs("bob");
  // The folder is found regardless of the letter case of the login name.
  EXPECT_EQ(h.Call(bob_lower, [](TpptServObj& s) { return s.getFileList(); }).size(), 1u);
}

TEST(FileList, GivesTheRequestLockBackBeforeScanning) {
  ServiceHarness h;
  auto bob = ServiceHarness::RequestAs("Bob");
  auto other = ServiceHarness::RequestAs("Alice");
  // Bob holds the request lock while the listing runs; the listing must release it, otherwise the
  // second thread below can never take it.
  h.service.Lock(bob);
  h.service.getFileList();
  auto taken = std::async(std::launch::async, [&] {
    h.service.Lock(other);
    h.service.Unlock(other);
  });
  // Five seconds bounds the wait, so a listing that keeps the lock fails the test instead of
  // hanging it.
  const bool released = taken.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  // Releasing Bob's lock lets the blocked thread finish; without it the destructor of the
  // std::async future would wait forever.
  if (!released) h.service.Unlock(bob);
  EXPECT_TRUE(released);
}

TEST(FileList, LastFileIsTheStrictlyLatest) {
  ServiceHarness h;
  auto bob = ServiceHarness::RequestAs("Bob");
  const struct {
    const char* name;
    std::int64_t time;
  } files[] = {{"old.pptx", 1000000000}, {"new.pptx", 1700000000}, {"middle.pptx", 1500000000}};
  for (const auto& f : files) {
    WriteFile(h.UserFolder("Bob") / f.name);
    SetFileTime(h.UserFolder("Bob") / f.name, f.time);
  }
  // The image folder is written now, later than every file time set above, but it is a folder and
  // must not count as the latest file.
  WriteFile(h.UserFolder("Bob") / "newer_pptx.slides" / "slide1.png");
  EXPECT_EQ(h.Call(bob, [](TpptServObj& s) { return s.getLastFile(); }), "new.pptx");
}

// Each case starts from a fresh folder; names match the stored files without regard to case, and
// names that are refused or refer to folders delete nothing.
TEST(DeleteFiles, DeletesOnlyNamedFilesInTheCallersFolder) {
  const struct {
    const char* files;
    std::set<std::string> remaining;
  } cases[] = {
      {.files = "\"a.pptx\",\"b c.pptx\"",
       .remaining = {"d.pptx", "Talk.pptx", "q\"uote.pptx", "talk_pptx.slides"}},
      {.files = "a.pptx d.pptx", .remaining = {"b c.pptx", "Talk.pptx", "q\"uote.pptx", "talk_pptx.slides"}},
      {.files = "\"TALK.PPTX\"",
       .remaining = {"a.pptx", "b c.pptx", "d.pptx", "q\"uote.pptx", "talk_pptx.slides"}},
      {.files = "\"q\"\"uote.pptx\"",
       .remaining = {"a.pptx", "b c.pptx", "d.pptx", "Talk.pptx", "talk_pptx.slides"}},
      {.files =
           "\"..\",\"../outside.pptx\",\"..\\\\outside.pptx\",\"/tmp\",\"c:a.pptx\",\"talk_pptx.slides\",,",
       .remaining = {"a.pptx", "b c.pptx", "d.pptx", "Talk.pptx", "q\"uote.pptx", "talk_pptx.slides"}},
  };
  for (const auto& c : cases) {
    ServiceHarness h;
    const fs::path folder = h.UserFolder("Bob");
    for (const char* name : {"a.pptx", "b c.pptx", "d.pptx", "Talk.pptx", "q\"uote.pptx"})
      WriteFile(folder / name);
    WriteFile(folder / "talk_pptx.slides" / "slide1.png");
    // A file in the data folder and one in Alice's folder are targets for the escaping names and
    // must survive.
    WriteFile(h.data.path() / "outside.pptx");
    WriteFile(h.UserFolder("Alice") / "a.pptx");
    auto bob = ServiceHarness::RequestAs("Bob");
    const std::string files = c.files;
    // The reply is "Ok" even when nothing was deleted.
    EXPECT_EQ(h.Call(bob, [&](TpptServObj& s) { return s.DeleteFiles(files); }), "Ok");
    EXPECT_EQ(FilesIn(folder), c.remaining) << c.files;
    // Deleting Talk.pptx leaves its image folder and the slides in it in place.
    EXPECT_TRUE(fs::exists(folder / "talk_pptx.slides" / "slide1.png"));
    EXPECT_TRUE(fs::exists(h.data.path() / "outside.pptx"));
    EXPECT_TRUE(fs::exists(h.UserFolder("Alice") / "a.pptx"));
  }
}

TEST(AcceptUpload, MovesIntoTheUserFolderAcrossFileSystems) {
  ServiceHarness h;
  // /dev/shm is usually another file system than the temp folder, which forces the copying move.
  const bool have_shm = fs::is_directory("/dev/shm");
  // The upload is placed on another file system when one is there, so the move cannot be a plain
  // rename.
  TempFolder temp(have_shm ? "/dev/shm" : fs::temp_directory_path().string());
  for (const char* name : {"report.pptx", "Prüfung.odp"}) {
    const fs::path upload = temp.path() / "upload1";
    WriteFile(upload, std::string("content of ") + name);
    // The same temporary path is reused for each name, which only works because every accepted
    // upload removes its source.
    EXPECT_EQ(h.service.AcceptUpload("Bob", upload.string(), name), "Ok");
    EXPECT_FALSE(fs::exists(upload));
    EXPECT_EQ(ReadFile(h.UserFolder("Bob") / name), std::string("content of ") + name);
  }
}

// A name clash is found without regard to case, and also against an existing image folder of the
// same name; every refusal throws a runtime_error with the given text.
TEST(AcceptUpload, RefusesTakenAndBadNamesAndDeletesTheTempFile) {
  const struct {
    const char* name;
    const char* message;
  } cases[] = {
      {.name = "report.pptx", .message = "A file named report.pptx already exists"},
      {.name = "REPORT.PPTX", .message = "A file named REPORT.PPTX already exists"},
      {.name = "report_pptx.slides", .message = "A file named report_pptx.slides already exists"},
      {.name = "", .message = "This file name is not allowed"},
      {.name = "..", .message = "This file name is not allowed"},
      {.name = "../escape.pptx", .message = "This file name is not allowed"},
      {.name = "C:\\Users\\x.pptx", .message = "This file name is not allowed"},
  };
  for (const auto& c : cases) {
    ServiceHarness h;
    WriteFile(h.UserFolder("Bob") / "report.pptx", "old");
    fs::create_directories(h.UserFolder("Bob") / "report_pptx.slides");
    const fs::path upload = h.data.path() / "upload-temp";
    WriteFile(upload, "new");
    try {
      h.service.AcceptUpload("Bob", upload.string(), c.name);
      ADD_FAILURE() << "accepted " << c.name;
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
    // The temporary upload must be deleted even when the upload is refused.
    EXPECT_FALSE(fs::exists(upload)) << c.name;
    EXPECT_EQ(ReadFile(h.UserFolder("Bob") / "report.pptx"), "old");
    // Neither the old file nor the folder may gain or lose entries on refusal.
    EXPECT_EQ(FilesIn(h.UserFolder("Bob")), (std::set<std::string>{"report.pptx", "report_pptx.slides"}));
    EXPECT_FALSE(fs::exists(h.data.path() / "escape.pptx"));
  }
}

TEST(MoveFileNoReplace, NeverReplacesAndKeepsTheSourceOnFailure) {
  TempFolder folder;
  WriteFile(folder.path() / "from", "new");
  WriteFile(folder.path() / "to", "old");
  // A target that already exists is reported as such, and neither file is touched.
  EXPECT_EQ(
      platform::MoveFileNoReplace((folder.path() / "from").string(), (folder.path() / "to").string()).status,
      platform::MoveStatus::kTargetExists);
  EXPECT_EQ(ReadFile(folder.path() / "to"), "old");
  EXPECT_TRUE(fs::exists(folder.path() / "from"));
  // The target's parent folder does not exist, so the move fails with an error text and the source
  // stays.
  const auto failed =
      platform::MoveFileNoReplace((folder.path() / "from").string(), (folder.path() / "no" / "to").string());
  EXPECT_EQ(failed.status, platform::MoveStatus::kFailed);
  EXPECT_FALSE(failed.error.empty());
  EXPECT_TRUE(fs::exists(folder.path() / "from"));
}

TEST(UploadProgress, ReadsTheCallersOwnEntry) {
  TdlRecords uploads;
  ServiceHarness h(nullptr, &uploads);
  auto bob = ServiceHarness::RequestAs("Bob", false, "session-1");
  auto alice = ServiceHarness::RequestAs("Alice", false, "session-2");
  // Entries are keyed by session and upload id, so only the session that started the upload can
  // read it.
  uploads.AddDlFile(TdlRecords::KeyFor("session-1", "up"), "/tmp/upload1", "a.pptx", 2000);
  uploads.UdpateFlFile(TdlRecords::KeyFor("session-1", "up"), 500);
  const auto progress = [&](RequestInfo& r, const std::string& id) {
    return h.Call(r, [&](TpptServObj& s) { return s.GetFileUploadProgress(id); });
  };
  EXPECT_EQ(progress(bob, "up").uSize, 500);
  EXPECT_EQ(progress(bob, "up").fSize, 2000);
  // Another session asking for the same id gets zero sizes instead of an error.
  EXPECT_EQ(progress(alice, "up").fSize, 0);
  EXPECT_EQ(progress(bob, "other").uSize, 0);
}

TEST(FixedAnswers, Proc1AndProc2) {
  ServiceHarness h;
  // proc1(n) gives 0 to n-1; zero and negative counts give an empty list.
  EXPECT_THAT(h.service.proc1(3), ElementsAre(0, 1, 2));
  EXPECT_THAT(h.service.proc1(0), IsEmpty());
  EXPECT_THAT(h.service.proc1(-5), IsEmpty());
  EXPECT_EQ(h.service.proc1(1'000'000).size(), 1'000'000u);
  // One million items is the largest accepted count; one more throws.
  EXPECT_THROW(h.service.proc1(1'000'001), std::runtime_error);
  // proc2 returns fixed sizes of 10 and 100 regardless of state.
  EXPECT_EQ(h.service.proc2().uSize, 10);
  EXPECT_EQ(h.service.proc2().fSize, 100);
}

TEST(SlideImagePath, FindsImagesOnlyInTheOwnersImageFolders) {
  ServiceHarness h;
  const fs::path bob = h.UserFolder("Bob");
  WriteFile(bob / "talk_pptx.slides" / "slide3.png");
  WriteFile(bob / "Prüfung_odp.slides" / "slide1.png");
  fs::create_directories(bob / "talk_pptx.slides" / "slide4.png");
  WriteFile(h.UserFolder("Alice") / "talk_pptx.slides" / "slide9.png");
  WriteFile(h.data.path() / "secret_pptx.slides" / "slide1.png");
  const std::string found3 = (bob / "talk_pptx.slides" / "slide3.png").string();

  // Before an owning user is set no image is found, even for a file that exists.
  EXPECT_EQ(h.service.SlideImagePath("talk.pptx", "3"), "") << "no show was ever started";
  // Images are looked up only in this user's folder, so Alice's slide9 and the slide in the data
  // folder are never returned.
  h.service.OwningUser = "Bob";
  const struct {
    const char* file;
    const char* idx;
    std::string path;
  } cases[] = {
      {.file = "talk.pptx", .idx = "3", .path = found3},
      {.file = "TALK.PPTX", .idx = "3", .path = found3},
      {.file = "talk_pptx", .idx = "3", .path = found3},
      {.file = "Pr\xc3\xbc"
               "fung.odp",
       .idx = "1",
       .path = (bob / "Prüfung_odp.slides" / "slide1.png").string()},
      {.file = "Pr\xfc"
               "fung.odp",
       .idx = "1",
       .path = ""},
      {.file = "talk.pptx", .idx = "4", .path = ""},
      {.file = "talk.pptx", .idx = "9", .path = ""},
      {.file = "talk.pptx", .idx = "-1", .path = ""},
      {.file = "talk.pptx", .idx = "3x", .path = ""},
      {.file = "talk.pptx", .idx = "", .path = ""},
      {.file = "talk.pptx", .idx = " 3", .path = ""},
      {.file = "talk.pptx", .idx = "3/../3", .path = ""},
      {.file = "../secret.pptx", .idx = "1", .path = ""},
      {.file = "..\\secret.pptx", .idx = "1", .path = ""},
      {.file = "..%2Fsecret.pptx", .idx = "1", .path = ""},
      {.file = "..", .idx = "1", .path = ""},
      {.file = "c:talk.pptx", .idx = "3", .path = ""},
      {.file = "", .idx = "3", .path = ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(h.service.SlideImagePath(c.file, c.idx), c.path) << c.file << " " << c.idx;
}

}  // namespace
}  // namespace temberlo
