/*
 * Tests IniFile, which loads a settings file and reads, writes and erases its keys. Reading
 * compares section and key names without case, lets the first key win, accepts a UTF-8 BOM or
 * UTF-16LE, strips blanks and one pair of surrounding quotes, and parses decimal or 0x numbers.
 * Each write rereads the file and changes only the lines it must. It keeps line ends, encoding and
 * comments, and leaves an owner-only file with no stray copies. Edit gathers changes and writes
 * them once, or not at all when the work throws or nothing changes.
 */
#include "service/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace temberlo {
namespace {

namespace fs = std::filesystem;

// Each test gets its own folder, named by process id and test name, so tests and parallel runs
// never share a file; the folder is emptied before the test and removed after it.
class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("ini_file_test_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    path_ = (folder_ / "settings.ini").string();
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Binary mode keeps "\r\n", BOMs and NUL bytes exactly as given, both when writing and when
  // reading back.
  void Put(const std::string& content) { std::ofstream(path_, std::ios::binary) << content; }
  std::string Get() const {
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return std::move(content).str();
  }

  fs::path folder_;
  std::string path_;
};

// A nullopt `text` means the key must be absent; a nullopt `integer` means it is absent or not a
// whole number.
struct ReadCase {
  const char* label;
  std::string file;
  const char* section;
  const char* key;
  std::optional<std::string> text = std::nullopt;
  std::optional<std::int64_t> integer = std::nullopt;
};

TEST_F(IniFileTest, ReadsWhatTheProfileRoutinesWrite) {
  // The length 24 must be given, because the NUL bytes of UTF-16LE would end a plain C string
  // after the first character.
  const std::string utf16 = std::string("\xFF\xFE[\0G\0]\0\r\0\n\0K\0=\0\x16\x04!\0\r\0\n\0", 24);
  // Notes on the cases: a later "[s]" still supplies a key the first "[S]" lacks; a key before any
  // section belongs to none; 0x1F90 reads as 8080; 70000 is not cut to 16 bits; and junk, a bare
  // 0x or an overflowing number still read as text but give no integer.
  const ReadCase cases[] = {
      {.label = "plain",
       .file = "[General]\nServerPort=8090\n",
       .section = "General",
       .key = "ServerPort",
       .text = "8090",
       .integer = 8090},
      {.label = "names ignore case",
       .file = "[general]\nserverport=1\n",
       .section = "GENERAL",
       .key = "ServerPORT",
       .text = "1",
       .integer = 1},
      {.label = "CR LF and blanks",
       .file = "  [ General ]  \r\n  Key  =  a value \t\r\n",
       .section = "General",
       .key = "key",
       .text = "a value",
       .integer = std::nullopt},
      {.label = "UTF-8 BOM", .file = "\xEF\xBB\xBF[S]\nK=v\n", .section = "S", .key = "K", .text = "v"},
      {.label = "UTF-16LE", .file = utf16, .section = "G", .key = "K", .text = "\xD0\x96!"},
      {.label = "comments and garbage",
       .file = "garbage\n[S]\n;K=no\nno equals sign\n=x\nK=yes\n",
       .section = "S",
       .key = "K",
       .text = "yes"},
      {.label = "duplicate key: first wins",
       .file = "[S]\nK=1\nK=2\n",
       .section = "S",
       .key = "K",
       .text = "1",
       .integer = 1},
      {.label = "duplicate section: first wins",
       .file = "[S]\nK=1\n[T]\nK=3\n[s]\nK=2\nL=4\n",
       .section = "S",
       .key = "L",
       .text = "4",
       .integer = 4},
      {.label = "key outside a section", .file = "K=1\n[S]\n", .section = "S", .key = "K"},
      {.label = "other section", .file = "[T]\nK=1\n", .section = "S", .key = "K"},
      {.label = "quotes removed",
       .file = "[S]\nK=\" padded \"\n",
       .section = "S",
       .key = "K",
       .text = " padded "},
      {.label = "single quote kept", .file = "[S]\nK=\"half\n", .section = "S", .key = "K", .text = "\"half"},
      {.label = "empty value", .file = "[S]\nK=\n", .section = "S", .key = "K", .text = ""},
      {.label = "equals in value", .file = "[S]\nK=a=b\n", .section = "S", .key = "K", .text = "a=b"},
      {.label = "hex",
       .file = "[General]\nServerPort=0x1F90\n",
       .section = "General",
       .key = "ServerPort",
       .text = "0x1F90",
       .integer = 8080},
      {.label = "upper hex",
       .file = "[S]\nK=0XfF\n",
       .section = "S",
       .key = "K",
       .text = "0XfF",
       .integer = 255},
      {.label = "no range cut",
       .file = "[S]\nK=70000\n",
       .section = "S",
       .key = "K",
       .text = "70000",
       .integer = 70000},
      {.label = "negative",
       .file = "[S]\nK=-12\n",
       .section = "S",
       .key = "K",
       .text = "-12",
       .integer = -12},
      {.label = "not an integer", .file = "[S]\nK=abc\n", .section = "S", .key = "K", .text = "abc"},
      {.label = "trailing junk", .file = "[S]\nK=12x\n", .section = "S", .key = "K", .text = "12x"},
      {.label = "bare 0x", .file = "[S]\nK=0x\n", .section = "S", .key = "K", .text = "0x"},
      {.label = "hex overflow",
       .file = "[S]\nK=0x10000000000000000\n",
       .section = "S",
       .key = "K",
       .text = "0x10000000000000000"},
      {.label = "no line end at the end",
       .file = "[S]\nK=7",
       .section = "S",
       .key = "K",
       .text = "7",
       .integer = 7},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.label);
    Put(c.file);
    const IniFile ini = IniFile::Load(path_);
    // FindString tells an absent key from an empty one, while ReadString gives "" for both. With
    // the default 8081, ReadInteger falls back whenever no integer is found, so "abc" reads as
    // 8081.
    EXPECT_EQ(ini.FindString(c.section, c.key), c.text);
    EXPECT_EQ(ini.ReadString(c.section, c.key), c.text.value_or(""));
    EXPECT_EQ(ini.ReadInteger(c.section, c.key), c.integer);
    EXPECT_EQ(ini.ReadInteger(c.section, c.key, 8081), c.integer.value_or(8081));
  }
}

TEST_F(IniFileTest, FlagsAreIntegers) {
  // A flag is any integer: nonzero is true and zero, 0x0 included, is false. Text that is not an
  // integer, like a missing key, gives the default.
  Put("[General]\nA=2\nB=0\nC=abc\nD=0x0\n");
  const IniFile ini = IniFile::Load(path_);
  EXPECT_TRUE(ini.ReadFlag("General", "A", false));
  EXPECT_FALSE(ini.ReadFlag("General", "B", true));
  EXPECT_TRUE(ini.ReadFlag("General", "C", true));  // not an integer: the default
  EXPECT_FALSE(ini.ReadFlag("General", "C", false));
  EXPECT_FALSE(ini.ReadFlag("General", "D", true));
  EXPECT_TRUE(ini.ReadFlag("General", "Missing", true));
}

TEST_F(IniFileTest, TextIsReadUpTo2047Characters) {
  const std::string cyrillic = "\xD0\x96";  // one character, two bytes
  std::string huge;
  // 3000 two-byte characters make 6000 bytes. The limit counts characters, so 2047 of them remain,
  // which is 4094 bytes.
  for (int i = 0; i < 3000; ++i) huge += cyrillic;
  Put("[S]\nK=" + huge + "\nL=" + std::string(1'000'000, 'x') + "\n[T]\nM=after\n");
  const IniFile ini = IniFile::Load(path_);
  EXPECT_EQ(ini.ReadString("S", "K").size(), 2047u * 2);
  EXPECT_EQ(ini.ReadString("S", "L").size(), 2047u);
  // The cut-off tail of a million-byte line must not spill into the next section.
  EXPECT_EQ(ini.ReadString("T", "M"), "after");
}

TEST_F(IniFileTest, ASectionIsPresentOnlyWithAKey) {
  // A section holding only comments or garbage counts as absent. The empty "[Dup]" still counts
  // because the later "[dup]" has a key and names compare without case.
  Put("[Empty]\n; comment\ngarbage\n[Full]\nK=\n[Dup]\n[dup]\nK=1\n");
  const IniFile ini = IniFile::Load(path_);
  EXPECT_FALSE(ini.SectionExists("Empty"));
  EXPECT_TRUE(ini.SectionExists("full"));
  EXPECT_TRUE(ini.SectionExists("DUP"));
  EXPECT_FALSE(ini.SectionExists("Missing"));
}

TEST_F(IniFileTest, MissingOrUnreadableFileReadsEmptyAndIsNotCreated) {
  const IniFile missing = IniFile::Load(path_);
  EXPECT_FALSE(missing.SectionExists("General"));
  EXPECT_EQ(missing.ReadInteger("General", "ServerPort", 8081), 8081);
  // Reading a missing file must not create it.
  EXPECT_FALSE(fs::exists(path_));

  fs::create_directory(path_);  // a folder in the file's place cannot be read
  EXPECT_EQ(IniFile::Load(path_).ReadString("S", "K"), "");
}

// An empty `before` means the case starts with no file at all.
struct WriteCase {
  const char* label;
  std::string before;
  void (*change)(IniFile&);
  std::string after;
};

TEST_F(IniFileTest, WritesKeepEverythingElse) {
  // Notes on the cases: a replaced key is rewritten as name=value without blanks, in the file's
  // own spelling. A new key goes after the section's last entry, before blank lines and comments.
  // A new section gets a blank line before it, and a missing final line end is added. EraseSection
  // also removes comments that sit inside an erased section.
  const WriteCase cases[] = {
      {.label = "new file",
       .before = "",
       .change = [](IniFile& f) { f.WriteInteger("General", "ServerPort", 8090); },
       .after = "[General]\nServerPort=8090\n"},
      {.label = "replace in place, keep the key's spelling and the rest",
       .before = "; top\n[general]\n  serverport = 1 \nOther=x\n[Z]\nQ=1\n",
       .change = [](IniFile& f) { f.WriteInteger("General", "ServerPort", 70000); },
       .after = "; top\n[general]\nserverport=70000\nOther=x\n[Z]\nQ=1\n"},
      {.label = "new key after the section's last entry",
       .before = "[General]\nA=1\n\n; note\n[Z]\nQ=1\n",
       .change = [](IniFile& f) { f.WriteFlag("general", "AllowWinAuth", true); },
       .after = "[General]\nA=1\nAllowWinAuth=1\n\n; note\n[Z]\nQ=1\n"},
      {.label = "new section at the end",
       .before = "[A]\nK=1",
       .change = [](IniFile& f) { f.WriteFlag("User0", "IsAdmin", false); },
       .after = "[A]\nK=1\n\n[User0]\nIsAdmin=0\n"},
      {.label = "CR LF kept",
       .before = "[A]\r\nK=1\r\n",
       .change = [](IniFile& f) { f.WriteString("A", "L", "2"); },
       .after = "[A]\r\nK=1\r\nL=2\r\n"},
      {.label = "BOM kept",
       .before = "\xEF\xBB\xBF[A]\nK=1\n",
       .change = [](IniFile& f) { f.WriteString("A", "K", "2"); },
       .after = "\xEF\xBB\xBF[A]\nK=2\n"},
      {.label = "UTF-16LE kept",
       .before = std::string("\xFF\xFE[\0A\0]\0\n\0", 10),
       .change = [](IniFile& f) { f.WriteString("A", "K", "\xD0\x96"); },
       .after = std::string("\xFF\xFE[\0A\0]\0\n\0K\0=\0\x16\x04\n\0", 18)},
      {.label = "values that would lose blanks or quotes are quoted",
       .before = "",
       .change =
           [](IniFile& f) {
             // A leading blank would be stripped on reading, so the value is wrapped in quotes.
             f.WriteString("S", "A", " x");
             // Reading removes one outer pair of quotes, so a value that starts and ends with a
             // quote gets another pair.
             f.WriteString("S", "B", "\"q\"");
             f.WriteString("S", "C", "");
             // A quote that is not at both ends is written bare, since reading leaves it alone.
             f.WriteString("S", "D", "a\"b");
           },
       .after = "[S]\nA=\" x\"\nB=\"\"q\"\"\nC=\nD=a\"b\n"},
      {.label = "erase every occurrence, keep the rest",
       .before = "[User1]\nName=a\n[Keep]\nK=1\n[user1]\nPassword=x\n; tail\n[End]\n",
       .change = [](IniFile& f) { f.EraseSection("USER1"); },
       .after = "[Keep]\nK=1\n[End]\n"},
      {.label = "duplicate key: the first is replaced",
       .before = "[S]\nK=1\nK=2\n",
       .change = [](IniFile& f) { f.WriteString("S", "K", "3"); },
       .after = "[S]\nK=3\nK=2\n"},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case starts fresh: the file from the last case is removed and only written again when
    // the case has content.
    fs::remove(path_);
    if (!c.before.empty()) Put(c.before);
    IniFile ini = IniFile::Load(path_);
    c.change(ini);
    EXPECT_EQ(Get(), c.after);
  }
}

TEST_F(IniFileTest, WrittenValuesReadBack) {
  IniFile ini = IniFile::Load(path_);
  // The values cover blanks at either end, both kinds of quotes, an empty value and the characters
  // ; = [ ], each of which must survive the round trip.
  const std::string values[] = {" lead", "trail ", "\"quoted\"", "'single'", "", "plain", "a;b=c[d]"};
  for (std::size_t i = 0; i < std::size(values); ++i)
    ini.WriteString("S", "K" + std::to_string(i), values[i]);
  const IniFile again = IniFile::Load(path_);
  for (std::size_t i = 0; i < std::size(values); ++i) {
    EXPECT_EQ(again.ReadString("S", "K" + std::to_string(i)), values[i]);
    EXPECT_EQ(ini.ReadString("S", "K" + std::to_string(i)), values[i]);  // the writer sees its writes
  }
}

TEST_F(IniFileTest, EachWriteReadsTheFileAnew) {
  IniFile first = IniFile::Load(path_);
  IniFile second = IniFile::Load(path_);
  first.WriteString("S", "A", "1");
  // Each write rereads the file, so `second` sees A, which `first` wrote after both were loaded.
  second.WriteString("S", "B", "2");  // must not drop A, written after `second` was loaded
  EXPECT_EQ(Get(), "[S]\nA=1\nB=2\n");
}

TEST_F(IniFileTest, FileIsOwnerOnlyAndReplacedWithoutLeftovers) {
  Put("[S]\nK=1\n");
  // The file starts with every permission set; the write must leave only owner read and write, and
  // the folder must hold only that one file, with no copy left beside it.
  fs::permissions(path_, fs::perms::all);
  IniFile::Load(path_).WriteString("S", "K", "2");
  EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

TEST_F(IniFileTest, RefusedWritesFailWithTheMessageAndChangeNothing) {
  const std::string in_missing_folder = (folder_ / "nowhere" / "settings.ini").string();
  IniFile ini = IniFile::Load(in_missing_folder);
  try {
    ini.WriteString("S", "K", "v");
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& error) {
    // The message names the full path that could not be written.
    EXPECT_EQ(std::string(error.what()), "Unable to write to " + in_missing_folder);
  }

  // A folder in the file's place cannot be read, and the write must leave it standing rather than
  // replacing it.
  fs::create_directory(path_);  // exists but cannot be read: writing must not replace it
  EXPECT_THROW(IniFile::Load(path_).WriteString("S", "K", "v"), std::runtime_error);
  EXPECT_TRUE(fs::is_directory(path_));
  fs::remove(path_);

  Put("[S]\nK=1\n");
  IniFile file = IniFile::Load(path_);
  // A line break in the value, "=" in a key or "]" in a section name would change the file's
  // structure; such writes throw invalid_argument before touching the file, as the final check
  // shows.
  EXPECT_THROW(file.WriteString("S", "K", "two\nlines"), std::invalid_argument);
  EXPECT_THROW(file.WriteString("S", "K=", "v"), std::invalid_argument);
  EXPECT_THROW(file.WriteString("S]", "K", "v"), std::invalid_argument);
  EXPECT_EQ(Get(), "[S]\nK=1\n");
}

TEST_F(IniFileTest, EditWritesOnceOrNotAtAll) {
  Put("[S]\nK=1\n");
  // Inside Edit, changes apply in memory and reads see them. Only the end result, "[T]\nL=3",
  // reaches the file, even though K=2 was written and then erased first.
  IniFile::Edit(path_, [](IniFile& f) {
    f.WriteString("S", "K", "2");
    f.EraseSection("S");
    f.WriteString("T", "L", "3");
    EXPECT_EQ(f.ReadString("T", "L"), "3");
  });
  EXPECT_EQ(Get(), "[T]\nL=3\n");

  // The exception leaves Edit, and the file still holds the earlier result.
  EXPECT_THROW(IniFile::Edit(path_,
                             [](IniFile& f) {
                               f.WriteString("T", "L", "4");
                               throw std::runtime_error("stop");
                             }),
               std::runtime_error);
  EXPECT_EQ(Get(), "[T]\nL=3\n");

  fs::remove(path_);
  // An Edit that changes nothing writes nothing, so no file is created.
  IniFile::Edit(path_, [](IniFile& f) { f.EraseSection("Nothing"); });
  EXPECT_FALSE(fs::exists(path_));  // no change, no file
}

TEST_F(IniFileTest, ConcurrentWritersLoseNothing) {
  constexpr int kThreads = 4;
  constexpr int kWrites = 10;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread has its own IniFile and its own section. All 40 keys must survive, so writes
    // made through different objects at the same time must not overwrite one another.
    threads.emplace_back([this, t] {
      IniFile ini = IniFile::Load(path_);
      for (int i = 0; i < kWrites; ++i) ini.WriteInteger("T" + std::to_string(t), "K" + std::to_string(i), i);
    });
  }
  for (auto& thread : threads) thread.join();
  const IniFile ini = IniFile::Load(path_);
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kWrites; ++i) {
      EXPECT_EQ(ini.ReadInteger("T" + std::to_string(t), "K" + std::to_string(i)), i);
    }
  }
}

}  // namespace
}  // namespace temberlo
