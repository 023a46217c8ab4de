/*
 * Checks form and request parsing: percent-decoding, splitting a query into ordered pairs,
 * splitting a request target into path and query, and reading a Cookie header.
 */
#include "web/form_fields.h"

#include <gtest/gtest.h>

namespace temberlo {
namespace {

// With the flag set, a plus becomes a space; a percent sign not followed by two hex digits stays
// as written, and hex digits are read in either case.
TEST(FormFieldsTest, PercentDecodingKeepsMalformedEscapes) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {.in = "a+b%20c", .out = "a b c"},       {.in = "%C3%A9", .out = "\xC3\xA9"},
      {.in = "100%", .out = "100%"},           {.in = "%zz", .out = "%zz"},
      {.in = "%4", .out = "%4"},               {.in = "%2f%2F", .out = "//"},
  };
  for (const auto& c : cases) EXPECT_EQ(PercentDecode(c.in, true), std::string(c.out)) << c.in;
  // %00 yields a NUL byte, so the expected value is built with an explicit length of two.
  EXPECT_EQ(PercentDecode("%000", true), std::string("\0" "0", 2));
  EXPECT_EQ(PercentDecode("a+b", false), "a+b");
}

// Empty segments between ampersands are skipped, and a name without an equals sign gets an empty
// value; decoding happens after the split, so %3D stays inside the value.
TEST(FormFieldsTest, PairsKeepTheirOrderAndEmptyValues) {
  FormFields fields;
  AppendFormPairs("func=GoSlide&Idx=3&&flag&x=a%3Db", fields);
  const FormFields expected = {{"func", "GoSlide"}, {"Idx", "3"}, {"flag", ""}, {"x", "a=b"}};
  EXPECT_EQ(fields, expected);
}

TEST(FormFieldsTest, TargetSplitsIntoDecodedPathAndRawQuery) {
  auto [path, query] = SplitTarget("/styles.css?v=1&x=%41");
  EXPECT_EQ(path, "/styles.css");
  EXPECT_EQ(query, "v=1&x=%41");
  EXPECT_EQ(SplitTarget("/a%20b").first, "/a b");
}

// Entries are trimmed and unquoted; an entry without an equals sign is dropped, while an empty
// value is kept.
TEST(FormFieldsTest, CookiesAreSplitTrimmedAndUnquoted) {
  const auto cookies = ParseCookieHeader(" lang=deu; TEMBERLO_SESSION=\"abc\" ;broken; x=");
  ASSERT_EQ(cookies.size(), 3u);
  EXPECT_EQ(cookies[0], (std::pair<std::string, std::string>{"lang", "deu"}));
  EXPECT_EQ(cookies[1], (std::pair<std::string, std::string>{"TEMBERLO_SESSION", "abc"}));
  EXPECT_EQ(cookies[2], (std::pair<std::string, std::string>{"x", ""}));
}

}  // namespace
}  // namespace temberlo
