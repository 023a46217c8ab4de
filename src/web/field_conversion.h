// Turning form-field texts into the arguments of a remote operation: integers, flags and user text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace temberlo {

// The byte string made of the low 8 bits of each character of a form value, in order. Form values here
// already hold one octet per character, so the bytes are the value itself.
std::string FieldToBytes(std::string_view field);

// The text a user typed: FieldToBytes decoded as UTF-8, each malformed sequence becoming U+FFFD.
std::string FormText(std::string_view field);

// The integer rule. Optional leading blanks (space, tab), an optional sign, then decimal digits, or
// hexadecimal digits after "$", "x", "X", "0x" or "0X". Anything after the leading digits is ignored;
// no digits give 0. A value beyond the 32-bit range saturates at the nearest bound, sign kept.
std::int32_t IntegerField(std::string_view field);

// True when `field` is exactly a whole number by the integer rule, with nothing after the digits.
bool IsWholeNumber(std::string_view field);

// The flag rule: "true" in any letter case is true; a whole number is true when it is not zero (as the
// settings file reads flags); any other text, "false" and empty text included, is false.
bool FlagField(std::string_view field);

}  // namespace temberlo
