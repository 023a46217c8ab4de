/*
 * Checks how form field text becomes an integer, a flag or a string: the integer rule with its
 * prefixes and saturation, which texts count as true, and the UTF-8 decoding of text fields.
 */
#include "web/field_conversion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace temberlo {
namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// Leading spaces, tabs and one sign are skipped, then $, x or 0x in any case selects hex; a sign
// after the prefix, a second sign or a trailing space stops reading. IntegerField keeps the
// leading digits, or 0 when there are none, and IsWholeNumber is true only when the whole text was
// read. A value out of 32-bit range saturates to the nearest limit, so $FFFFFFFF gives the maximum
// rather than -1.
TEST(IntegerField, FollowsTheIntegerRule) {
  struct Case {
    std::string field;
    std::int32_t value;
    bool whole;
  } const cases[] = {
      {"12", 12, true},
      {"-5", -5, true},
      {"+7", 7, true},
      {"  -5", -5, true},
      {"\t3", 3, true},
      {"007", 7, true},
      {"$1F", 31, true},
      {"$1f", 31, true},
      {"x10", 16, true},
      {"X10", 16, true},
      {"0x10", 16, true},
      {"0X10", 16, true},
      {"-$10", -16, true},
      {"-0x10", -16, true},
      // Not whole numbers: the leading digits count, 0 when there are none.
      {"12abc", 12, false},
      {"1.5", 1, false},
      {"5 ", 5, false},
      {"0x1G", 1, false},
      {"abc", 0, false},
      {"", 0, false},
      {"   ", 0, false},
      {"-", 0, false},
      {"$", 0, false},
      {"0x", 0, false},
      {"$-1", 0, false},
      {"--1", 0, false},
      {"1e3", 1, false},
      // Beyond 32 bits the value saturates, keeping its sign.
      {"2147483647", kMax, true},
      {"2147483648", kMax, true},
      {"-2147483648", kMin, true},
      {"-2147483649", kMin, true},
      {"99999999999999999999999999", kMax, true},
      {"-99999999999999999999999999x", kMin, false},
      {"$FFFFFFFF", kMax, true},
      {"0x7FFFFFFF", kMax, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IntegerField(c.field), c.value) << '"' << c.field << '"';
    EXPECT_EQ(IsWholeNumber(c.field), c.whole) << '"' << c.field << '"';
  }
}

// Only true in any case without surrounding spaces, or a whole number other than 0, counts; 1abc
// is false although IntegerField reads 1 from it.
TEST(FlagField, IsTrueOnlyForTrueInAnyCaseOrANonZeroNumber) {
  struct Case {
    std::string field;
    bool value;
  } const cases[] = {
      {"true", true},   {"TRUE", true},   {"tRuE", true},   {"1", true},     {"-1", true},  {"$A", true},
      {"false", false}, {"FALSE", false}, {"", false},      {"yes", false},  {"on", false}, {"0", false},
      {"0x0", false},   {" true", false}, {"true ", false}, {"1abc", false}, {"t", false},
  };
  for (const auto& c : cases) EXPECT_EQ(FlagField(c.field), c.value) << '"' << c.field << '"';
}

// FieldToBytes hands the octets back unchanged, NUL included. FormText decodes them as UTF-8, and
// in these cases each bad octet becomes one U+FFFD, so an encoded surrogate gives three
// replacements.
TEST(FormText, DecodesTheOctetsAsUtf8WithReplacements) {
  struct Case {
    std::string field;
    std::string text;
  } const cases[] = {
      {"plain", "plain"},
      {"\xC3\xA9", "\xC3\xA9"},                                  // é sent as its two UTF-8 octets
      {"\xE9", "\xEF\xBF\xBD"},                                  // a Latin-1 octet is not UTF-8
      {"a\xC3", "a\xEF\xBF\xBD"},                                // truncated sequence
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // an encoded surrogate
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FieldToBytes(c.field), c.field);
    EXPECT_EQ(FormText(c.field), c.text);
  }
}

}  // namespace
}  // namespace temberlo
