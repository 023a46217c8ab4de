/*
 * Case-insensitive comparison of ASCII text, a UTF-8 decoder that turns each malformed sequence
 * into U+FFFD, a small case fold over decoded code points, and a checked decimal parser.
 * SanitizeUtf8 and FoldCase share one loop: DecodeOne moves a position forward through the bytes,
 * and AppendUtf8 encodes each code point it returns. Since DecodeOne yields only valid code points
 * or U+FFFD, the output is well-formed UTF-8. The ASCII helpers change only the letters A to Z;
 * every other byte, including each byte of a multi-byte sequence, compares as itself.
 */
#include "base/text.h"

#include <limits>

namespace temberlo {

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string AsciiLowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  // The size test comes first so that substr never asks for more than the text has; an empty
  // prefix matches every text.
  return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

namespace {

constexpr char32_t kReplacement = 0xFFFD;


// Decodes one code point at `pos`; on a malformed sequence returns U+FFFD and consumes the maximal
// invalid prefix (at least one byte), as the WHATWG decoder does.
char32_t DecodeOne(std::string_view s, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  int need = 0;
  char32_t cp = 0;
  // The range allowed for the first continuation byte. The narrowing below rejects overlong forms
  // after E0 or F0, and surrogates and values above U+10FFFF after ED or F4, as UTF-8 defines.
  unsigned char lower = 0x80, upper = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    cp = lead & 0x0F;
    if (lead == 0xE0) lower = 0xA0;
    if (lead == 0xED) upper = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    cp = lead & 0x07;
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;
  } else {
    // C0, C1, F5 to FF and a stray continuation byte start no sequence, so that one byte becomes
    // one U+FFFD.
    ++pos;
    return kReplacement;
  }
  ++pos;
  for (int i = 0; i < need; ++i) {
    // A missing or out-of-range byte ends the sequence without being consumed, so it is read again
    // as a lead byte: E2 28 gives U+FFFD, then '('.
    if (pos >= s.size() || byte(pos) < lower || byte(pos) > upper) return kReplacement;
    cp = (cp << 6) | (byte(pos) & 0x3F);
    // Only the first continuation byte has a narrowed range; later ones take the full 80 to BF.
    lower = 0x80;
    upper = 0xBF;
    ++pos;
  }
  return cp;
}

char32_t FoldCodePoint(char32_t cp) {
  if (cp >= 'A' && cp <= 'Z') return cp + 32;
  if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) return cp + 32;       // Latin-1 capitals
  if (cp >= 0x410 && cp <= 0x42F) return cp + 32;                   // Cyrillic А..Я
  if (cp >= 0x400 && cp <= 0x40F) return cp + 80;                   // Cyrillic Ѐ..Џ
  // Even code points in this range are mapped to the next odd one, for example U+0100 to U+0101;
  // U+0130 is kept as it is.
  if (cp >= 0x100 && cp <= 0x17F && (cp % 2 == 0) && cp != 0x130) return cp + 1;  // Latin Extended-A pairs
  return cp;
}

}  // namespace

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string SanitizeUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) AppendUtf8(out, DecodeOne(bytes, pos));
  return out;
}

std::string FoldCase(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) AppendUtf8(out, FoldCodePoint(DecodeOne(utf8, pos)));
  return out;
}

std::optional<std::int64_t> ParseDecimal(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Empty text, blanks only, or a lone sign has no digits and is rejected.
  if (i == text.size()) return std::nullopt;
  std::uint64_t value = 0;
  // The magnitude limit is 2^63 for a negative number and 2^63-1 otherwise, so
  // -9223372036854775808 parses while the same digits without a sign are rejected.
  const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(text[i] - '0');
    // Checks that value*10+digit stays within the limit before computing it, so the unsigned value
    // never wraps.
    if (value > (limit - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  // A magnitude of 2^63 has no positive int64, so it maps straight to the minimum instead of being
  // negated.
  if (negative) return value == (std::uint64_t{1} << 63) ? std::numeric_limits<std::int64_t>::min()
                                                         : -static_cast<std::int64_t>(value);
  return static_cast<std::int64_t>(value);
}

}  // namespace temberlo
