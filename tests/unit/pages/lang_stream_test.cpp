/*
 * Tests the language-file helpers and the translating stream. SplitLangLines turns stored bytes
 * into lines, and LookupLangValue finds a value by key. TLangStream writes to an inner stream and
 * replaces <?key?> placeholders with values from its language's table. The three stored string
 * tables are also checked byte by byte and against each other.
 */
#include "pages/lang_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "resources/text_resources.h"

namespace temberlo {
namespace {

using Lines = std::vector<std::string>;

// Prepends the three bytes of the UTF-8 byte-order mark.
std::string WithBom(const char* text) { return std::string("\xef\xbb\xbf") + text; }

// The first three bytes are dropped unconditionally, so text without a mark loses its first
// characters. CR LF counts as one line end, and a lone CR or LF as one each, so LF CR yields an
// empty line between. A final line end adds no empty last line, and a mark alone gives no lines.
TEST(LangFileTest, SplitsAfterTheFirstThreeBytesAtEveryKindOfLineEnd) {
  struct Case {
    const char* label;
    std::string bytes;
    Lines lines;
  } const cases[] = {
      {.label = "CR LF", .bytes = WithBom("a=1\r\nb=2\r\n"), .lines = {"a=1", "b=2"}},
      {.label = "lone CR and LF", .bytes = WithBom("a=1\rb=2\nc=3"), .lines = {"a=1", "b=2", "c=3"}},
      {.label = "empty lines kept", .bytes = WithBom("a\r\n\r\n\n\rb"), .lines = {"a", "", "", "", "b"}},
      {.label = "LF CR is two ends", .bytes = WithBom("a\n\rb"), .lines = {"a", "", "b"}},
      {.label = "no BOM loses three bytes", .bytes = "key=value", .lines = {"=value"}},
      {.label = "only a BOM", .bytes = WithBom(""), .lines = {}},
      {.label = "malformed UTF-8 replaced", .bytes = WithBom("k=\xff"), .lines = {"k=\xef\xbf\xbd"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(SplitLangLines(c.bytes), c.lines);
  }
}

// Keys compare case-insensitively but otherwise whole, spaces included, against the text before
// the first "=". The value is everything after it. A line without "=" never matches, and a missing
// key gives an empty string.
TEST(LangFileTest, LookupTakesTheFirstMatchingKeyInAnyCase) {
  const Lines lines = {"no equals sign", "",       "Key=first",  "key=second",
                       " key =spaced",   "eq=a=b", "=empty key", "blank="};
  struct Case {
    const char* name;
    const char* value;
  } const cases[] = {
      {"key", "first"},  {"KEY", "first"}, {" key ", "spaced"}, {"eq", "a=b"},
      {"", "empty key"}, {"blank", ""},    {"missing", ""},     {"no equals sign", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LookupLangValue(lines, c.name), c.value) << "name: " << c.name;
  }
}

// Runs text through a TLangStream over a memory stream and returns what reached it.
std::string Translate(const std::string& lang, const std::string& text) {
  MemoryStream out;
  TLangStream stream(out, lang);
  stream.Write(text);
  return out.Bytes();
}

// Language ids and keys both ignore case. An unknown key, an empty name, or an unknown or empty
// language id removes the placeholder. Other markers such as <%...%> pass through, and an unclosed
// placeholder at the end never reaches the output. The German value is split so the "e" is not
// read into the hex escape, and the empty placeholder is split so the source never holds a
// trigraph.
TEST(LangStreamTest, ReplacesKeysFromTheLanguageOfTheStream) {
  struct Case {
    const char* lang;
    const char* input;
    const char* output;
  } const cases[] = {
      {"eng", "<b><?logout?></b>", "<b>Logout</b>"},
      {"ENG", "<?LogOut?>", "Logout"},
      {"deu", "<?present?>|<?filesize?>",
       "Pr\xc3\xa4sentation|Dateigr\xc3\xb6\xc3\x9f"
       "e"},
      {"rus", "<?present?>",
       "\xd0\x9f\xd1\x80\xd0\xb5\xd0\xb7\xd0\xb5\xd0\xbd\xd1\x82\xd0\xb0\xd1\x86"
       "\xd0\xb8\xd1\x8f"},
      {"eng", "<?present?>", "Present"},
      {"eng", "[<?nopresentation?>]", "[No Presentation Started !]"},
      {"eng", "<?temberlo?>", "Temberlo"},
      {"eng", "<?nosuchkey?>x", "x"},
      {"eng",
       "<?"
       "?>",
       ""},
      {"fra", "a<?logout?>b", "ab"},
      {"", "<?logout?>", ""},
      {"eng", "<%user%><?logout", "<%user%>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Translate(c.lang, c.input), c.output) << c.lang << " " << c.input;
  }
}

// The three tables are served as they are stored; these checks catch an editor or git rewriting them.
TEST(StringTablesTest, AreStoredByteExact) {
  const char* const kBom = "\xef\xbb\xbf";
  struct Case {
    const char* resource;
    const char* lang;
    std::size_t keyed_lines;
    const char* ending;
  } const cases[] = {
      {"ENGSTRRES", "eng", 37, "Download=Download\r\n\r\n\r\n\r\n"},
      {"DEUSTRRES", "deu", 36, "Download=Download"},
      {"RUSSTRRES", "rus", 37, "\r\n\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.resource);
    // The raw stored resource bytes, before any line splitting.
    const auto bytes = FindTextRes(c.resource);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_TRUE(bytes->starts_with(kBom));
    EXPECT_TRUE(bytes->ends_with(c.ending));
    // Together with the ending check, this allows at most four trailing CR LF pairs.
    EXPECT_FALSE(bytes->ends_with("\r\n\r\n\r\n\r\n\r\n"));
    // Every LF follows a CR and every CR precedes an LF.
    for (std::size_t i = 0; i < bytes->size(); ++i) {
      if ((*bytes)[i] == '\n') {
        ASSERT_TRUE(i > 0 && (*bytes)[i - 1] == '\r') << "at " << i;
      }
      if ((*bytes)[i] == '\r') {
        ASSERT_TRUE(i + 1 < bytes->size() && (*bytes)[i + 1] == '\n') << "at " << i;
      }
    }
    // Counts lines holding an "=", the only lines a lookup can match.
    const Lines lines = LoadLangLines(c.lang);
    const auto keyed = std::count_if(lines.begin(), lines.end(),
                                     [](const std::string& l) { return l.find('=') != std::string::npos; });
    EXPECT_EQ(static_cast<std::size_t>(keyed), c.keyed_lines);
    // Every table names every key of the English one except the second "present".
    for (const auto& english : LoadLangLines("eng")) {
      // Text before the first "="; empty lines give an empty key and are skipped.
      const auto key = english.substr(0, english.find('='));
      if (!key.empty()) {
        EXPECT_FALSE(LookupLangValue(lines, key).empty()) << key;
      }
    }
  }
  const Lines eng = LoadLangLines("eng");
  const Lines rus = LoadLangLines("rus");
  // The English table holds this line twice, and a lookup only ever returns the first one.
  EXPECT_EQ(std::count(eng.begin(), eng.end(), "present=Present"), 2);
  EXPECT_NE(std::find(rus.begin(), rus.end(), "present=\xd0\x9d\xd0\xb0\xd1\x87\xd0\xb0\xd1\x82\xd1\x8c"),
            rus.end());
  // The Russian "stop" begins with a Latin C and stands before "finanim".
  EXPECT_EQ(LookupLangValue(rus, "stop"), "C\xd1\x82\xd0\xbe\xd0\xbf");
  // Finds the first line starting with the prefix, so the two results compare by order in the
  // table.
  const auto index_of = [&](const char* prefix) {
    return std::find_if(rus.begin(), rus.end(), [&](const std::string& l) { return l.starts_with(prefix); });
  };
  EXPECT_LT(index_of("stop="), index_of("finanim="));
}

}  // namespace
}  // namespace temberlo
