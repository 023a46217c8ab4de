// Text helpers shared by every layer: letter case without regard to locale, UTF-8 decoding of form
// values, and plain number parsing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace temberlo {

// ASCII letter case only: names in this system compare like the Windows file system does for ASCII.
char AsciiLower(char c);
std::string AsciiLowered(std::string_view text);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix);

// Form values carry one character per octet; as std::string they already are the octets.
// Decodes UTF-8, replacing each malformed sequence with U+FFFD, and returns UTF-8 again.
std::string SanitizeUtf8(std::string_view bytes);

// Appends the UTF-8 encoding of one code point.
void AppendUtf8(std::string& out, char32_t code_point);

// Case folding for names that name folders: ASCII and the Latin-1/Cyrillic letters of UTF-8 text
// are lowered so that "Bob" and "bob" share one folder.
std::string FoldCase(std::string_view utf8);

// A decimal integer with optional blanks before it and an optional sign; nullopt when the text is not
// exactly that (or overflows 64 bits).
std::optional<std::int64_t> ParseDecimal(std::string_view text);

}  // namespace temberlo
