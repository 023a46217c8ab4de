/*
 * Exercises the TReplaceStream scanner through a subclass that brackets each placeholder name, so
 * outputs show exactly where a name was cut. Each case is fed as one write, at every pair of split
 * points and one byte at a time. Every way of feeding must give identical output, and the single
 * write must also leave the expected scanner state. A second test checks that Read and Seek reach
 * the inner stream.
 */
#include "pages/replace_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace temberlo {
namespace {

// Writes "[name]" for every placeholder, so that the tests see exactly what the scanner took as a name.
class BracketStream final : public TReplaceStream {
 public:
  BracketStream(ByteStream& inner, char marker) : TReplaceStream(inner, marker) {}

 protected:
  // Called once per closed placeholder with the text between the markers; what it writes to
  // InsStream reaches the inner stream, as the second test shows.
  void Process(const std::string& Name) override {
    InsStream().Write("[");
    InsStream().Write(Name);
    InsStream().Write("]");
  }
};

struct ScanCase {
  const char* label;
  std::string input;
  std::string output;
  // The state after the last byte; psCode means nothing is held back.
  TpsState end_state = psCode;
};

// An unfinished opening at the end is held rather than written, and the state records how far the
// scan got. The split literals keep a trigraph out of the source. The zero-byte case uses the
// length constructor, since a literal would stop at its NUL.
const ScanCase kScanCases[] = {
    {.label = "plain text", .input = "hello world", .output = "hello world"},
    {.label = "empty", .input = "", .output = ""},
    {.label = "one placeholder", .input = "a<?key?>b", .output = "a[key]b"},
    {.label = "adjacent placeholders", .input = "<?a?><?b?>", .output = "[a][b]"},
    {.label = "markup passes", .input = "<p class=\"x\">t</p>", .output = "<p class=\"x\">t</p>"},
    {.label = "other marker passes", .input = "<%body%>", .output = "<%body%>"},
    {.label = "two < then placeholder", .input = "<<?a?>", .output = "<<?a?>"},
    {.label = "three < then placeholder", .input = "<<<?a?>", .output = "<<[a]"},
    {.label = "marker inside name", .input = "<?a?b?>", .output = "[a?b]"},
    {.label = "marker twice before >",
     .input = "<?a?"
              "?>x?>",
     .output = "[a?"
               "?>x]"},
    {.label = "empty name",
     .input = "<?"
              "?>",
     .output = "[]"},
    {.label = "lone < at end", .input = "abc<", .output = "abc", .end_state = psInTrans},
    {.label = "open placeholder at end", .input = "abc<?ke", .output = "abc", .end_state = psToken},
    {.label = "open after marker at end", .input = "x<?key?", .output = "x", .end_state = psOutTrans},
    {.label = "> outside placeholder", .input = "a>b?>c", .output = "a>b?>c"},
    {.label = "name keeps < and bytes", .input = "<?a<b\r\n?>", .output = "[a<b\r\n]"},
    {.label = "utf-8 passes", .input = "\xd0\x9f<?k?>\xc3\xa4", .output = "\xd0\x9f[k]\xc3\xa4"},
    {.label = "zero byte passes", .input = std::string("a\0<?k?>b", 8), .output = std::string("a\0[k]b", 6)},
};

// Writes the input in pieces ending at each ascending cut. Every Write must report all its bytes
// accepted, even bytes held back for a later write.
std::string Feed(const std::string& input, const std::vector<std::size_t>& cuts, TpsState* state) {
  MemoryStream out;
  BracketStream filter(out, '?');
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    EXPECT_EQ(filter.Write(input.data() + from, cut - from), cut - from);
    from = cut;
  }
  filter.Write(input.data() + from, input.size() - from);
  if (state) *state = filter.State();
  return out.Bytes();
}

TEST(ReplaceStreamTest, ScansAsOneWriteAtEverySplitAndByteByByte) {
  for (const auto& c : kScanCases) {
    SCOPED_TRACE(c.label);
    TpsState state;
    EXPECT_EQ(Feed(c.input, {}, &state), c.output);
    EXPECT_EQ(state, c.end_state);
    // j starts at i, so an empty middle write is covered as well.
    for (std::size_t i = 0; i <= c.input.size(); ++i) {
      for (std::size_t j = i; j <= c.input.size(); ++j) {
        ASSERT_EQ(Feed(c.input, {i, j}, nullptr), c.output) << "split at " << i << " and " << j;
      }
    }
    std::vector<std::size_t> every;
    // Cuts at every inner position make each write a single byte.
    for (std::size_t i = 1; i < c.input.size(); ++i) every.push_back(i);
    EXPECT_EQ(Feed(c.input, every, nullptr), c.output);
  }
}

// Read and Seek act on the inner stream, so after seeking to the start the read returns the seven
// bytes "ab[x]cd" that reached it. SetSize(0) leaves them in place.
TEST(ReplaceStreamTest, ReadAndSeekPassDownAndSetSizeDoesNothing) {
  MemoryStream out;
  BracketStream filter(out, '%');
  filter.Write("ab<%x%>cd");
  EXPECT_EQ(filter.Seek(0, SeekOrigin::kEnd), 7);
  filter.SetSize(0);
  EXPECT_EQ(filter.Seek(0, SeekOrigin::kEnd), 7);
  EXPECT_EQ(filter.Seek(0, SeekOrigin::kBegin), 0);
  char buffer[16] = {};
  EXPECT_EQ(filter.Read(buffer, sizeof buffer), 7u);
  EXPECT_EQ(std::string(buffer, 7), "ab[x]cd");
}

}  // namespace
}  // namespace temberlo
