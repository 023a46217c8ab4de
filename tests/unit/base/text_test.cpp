/*
 * Tests the text helpers: SanitizeUtf8 replaces bad UTF-8 bytes, FoldCase lowercases letters
 * outside ASCII too, and ParseDecimal accepts a signed 64-bit whole number with leading blanks and
 * nothing trailing.
 */
#include "base/text.h"

#include <gtest/gtest.h>

namespace temberlo {
namespace {

// The literal "a\xFF" "b" is split in two because a hex escape would otherwise swallow the hex
// digit b. Each bad byte gets its own replacement character, so the three-byte surrogate yields
// three of them.
TEST(TextTest, SanitizeUtf8ReplacesEachMalformedSequence) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {.in = "plain", .out = "plain"},
      {.in = "\xC3\xA9", .out = "\xC3\xA9"},                       // é stays
      {.in = "a\xFF" "b", .out = "a\xEF\xBF\xBD" "b"},             // invalid byte
      {.in = "\xC3", .out = "\xEF\xBF\xBD"},                       // cut-off sequence
      {.in = "\xE9t\xE9", .out = "\xEF\xBF\xBDt\xEF\xBF\xBD"},     // Latin-1 bytes
      {.in = "\xED\xA0\x80", .out = "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {.in = "\xF0\x9F\x98\x80", .out = "\xF0\x9F\x98\x80"},       // 4-byte sequence
  };
  for (const auto& c : cases) EXPECT_EQ(SanitizeUtf8(c.in), c.out) << c.in;
}

TEST(TextTest, FoldCaseMakesOneFolderNameOfEachSpelling) {
  EXPECT_EQ(FoldCase("Bob"), "bob");
  EXPECT_EQ(FoldCase("J\xC3\x9CRGEN"), "j\xC3\xBCrgen");            // JÜRGEN
  EXPECT_EQ(FoldCase("\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD"), "\xD0\xB8\xD0\xB2\xD0\xB0\xD0\xBD");  // Иван
}

TEST(TextTest, ParseDecimalAcceptsOnlyWholeNumbers) {
  EXPECT_EQ(ParseDecimal("42"), 42);
  EXPECT_EQ(ParseDecimal("  -7"), -7);
  EXPECT_EQ(ParseDecimal("+3"), 3);
  // INT64_MIN is accepted while a number one above INT64_MAX is refused, so the limit is checked
  // for each sign rather than by negating a positive value.
  EXPECT_EQ(ParseDecimal("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(ParseDecimal("9223372036854775808"), std::nullopt);
  EXPECT_EQ(ParseDecimal("99999999999999999999999"), std::nullopt);
  EXPECT_EQ(ParseDecimal("12abc"), std::nullopt);
  EXPECT_EQ(ParseDecimal(""), std::nullopt);
  EXPECT_EQ(ParseDecimal("-"), std::nullopt);
}

}  // namespace
}  // namespace temberlo
