/*
 * Checks the helpers that read a multipart part's headers: finding the Content-Disposition value,
 * picking one parameter out of it, removing quotes, and turning a client-sent file name into a
 * name the upload can store, or refusing it.
 */
#include "upload/part_headers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace temberlo {
namespace {

// The header name matches in any case but must be followed directly by the colon; the first
// matching line wins, and its value keeps the space after the colon.
TEST(PartHeadersTest, DispositionValueIsTheFirstMatchingLineUntrimmed) {
  EXPECT_EQ(DispositionValue({"Content-Type: text/plain", "content-DISPOSITION: form-data; name=\"a\"",
                              "Content-Disposition: form-data; name=\"b\""}),
            " form-data; name=\"a\"");
  // The space before the colon makes the first line miss, and the other line is a different
  // header, so the result is empty.
  EXPECT_EQ(DispositionValue({"Content-Disposition : form-data", "X-Other: 1"}), "");
  EXPECT_EQ(DispositionValue({}), "");
}

// A parameter matches only after a semicolon and exactly one space, which is why the names carry a
// leading space. Its name compares in any case, the first match wins, and its value runs to the
// next semicolon-space with quotes kept. A name without an equals sign, or one like filename*,
// yields empty.
TEST(PartHeadersTest, DispositionParameters) {
  const struct {
    const char* disposition;
    const char* name;
    const char* value;
  } cases[] = {
      {.disposition = " form-data; name=\"file\"; filename=\"a.txt\"",
       .name = " filename",
       .value = "\"a.txt\""},
      {.disposition = " form-data; name=\"file\"; filename=\"a.txt\"", .name = " name", .value = "\"file\""},
      {.disposition = " form-data; NAME=\"x\"", .name = " name", .value = "\"x\""},
      {.disposition = " form-data;name=\"file\";filename=\"a.txt\"", .name = " filename", .value = ""},
      {.disposition = " form-data;  name=\"x\"", .name = " name", .value = ""},
      {.disposition = " form-data; filename=\"a;b.txt\"", .name = " filename", .value = "\"a;b.txt\""},
      {.disposition = " form-data; filename=\"\"", .name = " filename", .value = "\"\""},
      {.disposition = " form-data; filename=a=b; filename=c", .name = " filename", .value = "a=b"},
      {.disposition = " form-data; filename*=UTF-8''x", .name = " filename", .value = ""},
      {.disposition = " form-data; name", .name = " name", .value = ""},
      {.disposition = "", .name = " name", .value = ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DispositionParameter(c.disposition, c.name), c.value) << c.disposition << " /" << c.name;
  }
}

// Surrounding quotes are removed and a doubled quote inside becomes one; text without an opening
// or closing quote comes back unchanged, and anything after the closing quote is dropped.
TEST(PartHeadersTest, Dequote) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {.in = "\"a.txt\"", .out = "a.txt"},
      {.in = "a.txt", .out = "a.txt"},
      {.in = "\"\"", .out = ""},
      {.in = "\"say \"\"hi\"\".txt\"", .out = "say \"hi\".txt"},
      {.in = "\"open", .out = "\"open"},
      {.in = "\"a\"tail", .out = "a"},
      {.in = "", .out = ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Dequote(c.in), c.out) << c.in;
}

// Only the part after the last slash, backslash or drive colon is kept, and bytes that are not
// UTF-8 become U+FFFD. Names that end up empty, are dot entries, or hold C0, DEL or C1 control
// characters are refused.
TEST(PartHeadersTest, UsableUploadName) {
  const struct {
    std::string client_name;
    std::optional<std::string> name;
  } cases[] = {
      {.client_name = "talk.pptx", .name = "talk.pptx"},
      {.client_name = "C:\\Users\\bob\\talk.pptx", .name = "talk.pptx"},
      {.client_name = "/home/bob/talk.pptx", .name = "talk.pptx"},
      {.client_name = "C:talk.pptx", .name = "talk.pptx"},
      {.client_name = "../../etc/passwd", .name = "passwd"},
      {.client_name = "Pr\xC3\xA4sentation \xC3\xBC.pptx", .name = "Pr\xC3\xA4sentation \xC3\xBC.pptx"},
      {.client_name = "bad\xFF.pptx", .name = "bad\xEF\xBF\xBD.pptx"},
      {.client_name = "", .name = std::nullopt},
      {.client_name = "dir/", .name = std::nullopt},
      {.client_name = ".", .name = std::nullopt},
      {.client_name = "a\\..", .name = std::nullopt},
      {.client_name = "a\tb", .name = std::nullopt},
      {.client_name = std::string("a\0b", 3), .name = std::nullopt},
      {.client_name = "a\x7F", .name = std::nullopt},
      {.client_name = "a\xC2\x85z", .name = std::nullopt},  // U+0085, a C1 control
      {.client_name = "a\xC2\xA0z", .name = "a\xC2\xA0z"},  // U+00A0 is fine
  };
  for (const auto& c : cases) EXPECT_EQ(UsableUploadName(c.client_name), c.name) << c.client_name;
}

}  // namespace
}  // namespace temberlo
