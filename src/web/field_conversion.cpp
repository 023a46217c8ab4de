/*
 * Converts form-field text into 32-bit integers, flags and sanitized text; IntegerField,
 * IsWholeNumber and FlagField all share one parser, ParseInteger.
 */
#include "web/field_conversion.h"

#include <algorithm>
#include <limits>

#include "base/text.h"

namespace temberlo {

namespace {

struct ParsedInteger {
  std::int32_t value = 0;
  bool whole = false;  // at least one digit and nothing after the digits
};

int DigitValue(char c, int base) {
  // Starting at base makes any character not matched below fail the final test; 'a' to 'f' are
  // digits only in base 16.
  int digit = base;
  if (c >= '0' && c <= '9') {
    digit = c - '0';
  } else if (base == 16 && c >= 'a' && c <= 'f') {
    digit = c - 'a' + 10;
  } else if (base == 16 && c >= 'A' && c <= 'F') {
    digit = c - 'A' + 10;
  }
  return digit < base ? digit : -1;
}

ParsedInteger ParseInteger(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  const std::string_view rest = text.substr(i);
  // This runs after the sign, so "-0x1F" gives -31 and "$ff" gives 255.
  if (StartsWithIgnoreCase(rest, "0x")) {
    base = 16;
    i += 2;
  } else if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X')) {
    base = 16;
    i += 1;
  }
  // The magnitude is kept just past the 32-bit range, so that saturation needs no wider type.
  constexpr std::int64_t kCap = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t magnitude = 0;
  std::size_t digits = 0;
  for (; i < text.size(); ++i, ++digits) {
    const int digit = DigitValue(text[i], base);
    if (digit < 0) break;
    // Clamping at each step keeps magnitude at most 2^31, so magnitude * 16 + 15 never leaves
    // int64.
    magnitude = std::min(magnitude * base + digit, kCap);
  }
  ParsedInteger parsed;
  // "12ab" in base 10 stops at 'a', giving value 12 with whole false.
  parsed.whole = digits > 0 && i == text.size();
  if (negative) {
    // A capped magnitude of 2^31 gives exactly INT32_MIN; positive values stop at 2^31 - 1.
    parsed.value = static_cast<std::int32_t>(-magnitude);
  } else {
    parsed.value = static_cast<std::int32_t>(std::min(magnitude, kCap - 1));
  }
  return parsed;
}

}  // namespace

std::string FieldToBytes(std::string_view field) { return std::string(field); }

std::string FormText(std::string_view field) { return SanitizeUtf8(FieldToBytes(field)); }

std::int32_t IntegerField(std::string_view field) { return ParseInteger(field).value; }

bool IsWholeNumber(std::string_view field) { return ParseInteger(field).whole; }

bool FlagField(std::string_view field) {
  if (EqualsIgnoreCase(field, "true")) return true;
  const ParsedInteger parsed = ParseInteger(field);
  // "1x" is not whole, so it is false; " 2" is true because leading blanks are allowed.
  return parsed.whole && parsed.value != 0;
}

}  // namespace temberlo
