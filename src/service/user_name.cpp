#include "service/user_name.h"

#include "base/text.h"

namespace temberlo {

namespace {

std::size_t CharacterCount(std::string_view utf8) {
  std::size_t count = 0;
  for (char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

// C0 controls, DEL, and the C1 controls U+0080..U+009F (UTF-8: C2 80..C2 9F).
bool HoldsControlCharacter(std::string_view utf8) {
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    if (byte == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) return true;
  }
  return false;
}

}  // namespace

bool SameUserName(std::string_view a, std::string_view b) {
  if (EqualsIgnoreCase(a, b)) return true;
  const auto ascii = [](std::string_view text) {
    for (char c : text) {
      if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
  };
  // Folding changes only ASCII letters in ASCII text, which the comparison above already covered.
  return !(ascii(a) && ascii(b)) && FoldCase(a) == FoldCase(b);
}

std::optional<std::string> UserNameProblem(std::string_view name) {
  if (name.empty()) return "The user name must not be empty";
  if (CharacterCount(name) > kMaxUserNameLength) {
    return "The user name must not be longer than " + std::to_string(kMaxUserNameLength) + " characters";
  }
  if (HoldsControlCharacter(name)) return "The user name must not contain control characters";
  if (name.find_first_of("/\\:") != std::string_view::npos) {
    return "The user name must not contain '/', '\\' or ':'";
  }
  // Characters that no Windows folder name may hold.
  if (name.find_first_of("<>\"|?*") != std::string_view::npos) {
    return "The user name must not contain any of < > \" | ? *";
  }
  if (name == "." || name.find("..") != std::string_view::npos) {
    return "The user name must not be \".\" or contain \"..\"";
  }
  // Windows drops blanks and dots at the end of a folder name, so such a name would share its folder
  // with another; a leading blank goes with them, as nobody sees it on a login form.
  if (name.front() == ' ' || name.back() == ' ' || name.back() == '.') {
    return "The user name must not begin or end with a blank or end with a dot";
  }
  return std::nullopt;
}

}  // namespace temberlo
