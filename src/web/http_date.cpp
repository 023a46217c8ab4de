/*
 * Writes points in time as IMF-fixdate text, reads the three HTTP date forms back into epoch
 * seconds, and moves a time one calendar month forward. Parsing runs one fresh Scanner per
 * accepted form, in a fixed order, and the first form that matches the whole text wins. Every
 * match goes through Compose, which checks the field ranges and turns the civil date into seconds
 * with DaysFromCivil. AddOneMonth works in local time through localtime_r and mktime instead.
 */
#include "web/http_date.h"

#include <array>
#include <cctype>
#include <cstdio>

namespace temberlo {

namespace {

// kDays is indexed by tm_wday (0 is Sunday). kMonths is indexed by the month minus one, both when
// formatting and when Month scans a name.
constexpr std::array<const char*, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // The year is counted from March, so a leap day falls at the end of its year. Trace for
  // 1970-01-01: y becomes 1969, era 4, yoe 369, doy (153*10+2)/5 = 306, doe 134685+92-3+306 =
  // 135080, and 4*146097+135080-719468 = 0.
  y -= m <= 2;
  // Subtracting 399 before dividing makes the era round toward minus infinity for negative years,
  // so yoe stays within 0..399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // March is month 0 of the shifted year, so 1 March gives doy 0, and January and February get 10
  // and 11.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// A cursor over the text. Literal leaves the position unchanged when it fails, but Number and Word
// may already have consumed characters. For that reason each date form starts again with a new
// Scanner.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}
  bool Literal(std::string_view expected) {
    // substr clamps at the end of the text, so a remainder shorter than `expected` simply fails to
    // match.
    if (text_.substr(pos_, expected.size()) != expected) return false;
    pos_ += expected.size();
    return true;
  }
  // At least one blank is required; any longer run is taken whole.
  bool Spaces() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
    return pos_ > start;
  }
  // Reads at most max_digits digits, so "1994" read with max 2 yields 19 and leaves "94" behind.
  bool Number(int min_digits, int max_digits, int& out) {
    int digits = 0;
    out = 0;
    // The cast to unsigned char keeps isdigit defined for bytes above 127.
    while (pos_ < text_.size() && digits < max_digits && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
      out = out * 10 + (text_[pos_++] - '0');
      ++digits;
    }
    return digits >= min_digits;
  }
  bool Word(std::string& out) {
    out.clear();
    while (pos_ < text_.size() && std::isalpha(static_cast<unsigned char>(text_[pos_]))) out += text_[pos_++];
    return !out.empty();
  }
  // Names are matched with exact case, so "nov" is not a month.
  bool Month(int& out) {
    for (std::size_t i = 0; i < kMonths.size(); ++i) {
      if (Literal(kMonths[i])) {
        out = static_cast<int>(i) + 1;
        return true;
      }
    }
    return false;
  }
  bool Time(int& h, int& m, int& s) {
    return Number(2, 2, h) && Literal(":") && Number(2, 2, m) && Literal(":") && Number(2, 2, s);
  }
  bool AtEnd() const { return pos_ == text_.size(); }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// The range check runs before any arithmetic. A seconds value of 60 is accepted, which allows a
// leap second.
std::optional<std::time_t> Compose(int year, int month, int day, int h, int m, int s) {
  if (month < 1 || month > 12 || day < 1 || day > 31 || h > 23 || m > 59 || s > 60) return std::nullopt;
  const std::int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  // Example: 06 Nov 1994 08:49:37 gives 9075 days, so 9075*86400 + 8*3600 + 49*60 + 37 =
  // 784111777.
  return static_cast<std::time_t>(days * 86400 + h * 3600 + m * 60 + s);
}

}  // namespace

std::string FormatHttpDate(std::time_t when) {
  std::tm utc{};
  // gmtime_r gives UTC, and its tm_wday and tm_mon index kDays and kMonths directly.
  gmtime_r(&when, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[static_cast<std::size_t>(utc.tm_wday)],
                utc.tm_mday, kMonths[static_cast<std::size_t>(utc.tm_mon)], utc.tm_year + 1900, utc.tm_hour,
                utc.tm_min, utc.tm_sec);
  return text;
}

// Leading and trailing blanks are dropped first. The forms are tried in order: IMF-fixdate, then
// RFC 850, then asctime.
std::optional<std::time_t> ParseHttpDate(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  int day = 0, month = 0, year = 0, h = 0, m = 0, s = 0;
  std::string weekday;
  {  // IMF-fixdate: Sun, 06 Nov 1994 08:49:37 GMT
    Scanner in(text);
    // The weekday must be three letters, but it is never compared with the actual date.
    if (in.Word(weekday) && weekday.size() == 3 && in.Literal(", ") && in.Number(2, 2, day) && in.Spaces() &&
        in.Month(month) && in.Spaces() && in.Number(4, 4, year) && in.Spaces() && in.Time(h, m, s) &&
        in.Spaces() && in.Literal("GMT") && in.AtEnd()) {
      return Compose(year, month, day, h, m, s);
    }
  }
  {  // RFC 850: Sunday, 06-Nov-94 08:49:37 GMT
    Scanner in(text);
    if (in.Word(weekday) && in.Literal(", ") && in.Number(2, 2, day) && in.Literal("-") && in.Month(month) &&
        in.Literal("-") && in.Number(2, 2, year) && in.Spaces() && in.Time(h, m, s) && in.Spaces() &&
        in.Literal("GMT") && in.AtEnd()) {
      // A two-digit year maps as 00–69 to 20xx and 70–99 to 19xx, so "94" becomes 1994.
      year += year < 70 ? 2000 : 1900;
      return Compose(year, month, day, h, m, s);
    }
  }
  {  // asctime: Sun Nov  6 08:49:37 1994
    Scanner in(text);
    // The day may have one digit, and Spaces takes the double blank that pads it, as in "Nov  6".
    if (in.Word(weekday) && in.Spaces() && in.Month(month) && in.Spaces() && in.Number(1, 2, day) &&
        in.Spaces() && in.Time(h, m, s) && in.Spaces() && in.Number(4, 4, year) && in.AtEnd()) {
      return Compose(year, month, day, h, m, s);
    }
  }
  return std::nullopt;
}

std::time_t AddOneMonth(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  const int day = local.tm_mday;
  // tm_mon may reach 12 here. The mktime call on the probe brings it back to January of the next
  // year.
  local.tm_mon += 1;
  // A value of -1 lets mktime decide daylight saving for the target date, so the local clock time
  // is kept across a change.
  local.tm_isdst = -1;
  // The last day of a shorter month stands in for a day it does not have (31 Jan -> 28/29 Feb).
  std::tm probe = local;
  // Probing on day 1 keeps normalization from spilling into the month after, as 31 February would.
  probe.tm_mday = 1;
  mktime(&probe);
  static constexpr int kDaysIn[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int year = probe.tm_year + 1900;
  int last = kDaysIn[probe.tm_mon];
  // Gregorian leap rule: 2024 gives February 29 days, 1900 gives 28, and 2000 gives 29.
  if (probe.tm_mon == 1 && (year % 4 == 0 && (year % 100 != 0 || year % 400 == 0))) last = 29;
  // Example: 31 Jan 2024 becomes day 29 of February 2024.
  local.tm_mday = day > last ? last : day;
  local.tm_mon = probe.tm_mon;
  local.tm_year = probe.tm_year;
  return mktime(&local);
}

}  // namespace temberlo
