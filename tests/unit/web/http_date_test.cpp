/*
 * Checks reading the three HTTP date forms, writing the fixed form, and moving a date one calendar
 * month ahead.
 */
#include "web/http_date.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace temberlo {
namespace {

constexpr std::time_t k1994 = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT

// Surrounding spaces are allowed, but a missing GMT, an unknown month name or a day out of range
// makes the whole text unreadable.
TEST(HttpDateTest, ReadsTheThreeFormsAndRejectsTheRest) {
  struct Case {
    const char* text;
    std::optional<std::time_t> when;
  } cases[] = {
      {.text = "Sun, 06 Nov 1994 08:49:37 GMT", .when = k1994},
      {.text = "Sunday, 06-Nov-94 08:49:37 GMT", .when = k1994},
      {.text = "Sun Nov  6 08:49:37 1994", .when = k1994},
      {.text = "  Sun, 06 Nov 1994 08:49:37 GMT ", .when = k1994},
      {.text = "Sun, 06 Nov 1994 08:49:37", .when = std::nullopt},
      {.text = "Sun, 06 Foo 1994 08:49:37 GMT", .when = std::nullopt},
      {.text = "Sun, 36 Nov 1994 08:49:37 GMT", .when = std::nullopt},
      {.text = "yesterday", .when = std::nullopt},
      {.text = "", .when = std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseHttpDate(c.text), c.when) << c.text;
}

TEST(HttpDateTest, WritesImfFixdateThatReadsBack) {
  EXPECT_EQ(FormatHttpDate(k1994), "Sun, 06 Nov 1994 08:49:37 GMT");
  // Each written date must parse back to the same number of seconds.
  for (std::time_t t : {std::time_t{0}, std::time_t{951782400}, std::time_t{1798761599}}) {
    EXPECT_EQ(ParseHttpDate(FormatHttpDate(t)), t);
  }
}

TEST(HttpDateTest, OneMonthAheadKeepsTheDayOrTakesTheMonthsLast) {
  // Setting TZ and calling tzset pins the process time zone to UTC, so the results do not depend
  // on the machine's zone.
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(FormatHttpDate(AddOneMonth(*ParseHttpDate("Mon, 15 Jan 2024 10:00:00 GMT"))),
            "Thu, 15 Feb 2024 10:00:00 GMT");
  // 31 January has no counterpart in February 2024, so the result is that month's last day, the
  // 29th.
  EXPECT_EQ(FormatHttpDate(AddOneMonth(*ParseHttpDate("Wed, 31 Jan 2024 10:00:00 GMT"))),
            "Thu, 29 Feb 2024 10:00:00 GMT");
  EXPECT_EQ(FormatHttpDate(AddOneMonth(*ParseHttpDate("Sun, 15 Dec 2024 10:00:00 GMT"))),
            "Wed, 15 Jan 2025 10:00:00 GMT");
}

}  // namespace
}  // namespace temberlo
