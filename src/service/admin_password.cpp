#include "service/admin_password.h"

#include <cstdint>
#include <string_view>

#include "base/text.h"
#include "service/ini_file.h"
#include "service/password_hash.h"

namespace temberlo {

namespace {

// Letters and digits that cannot be mistaken for one another when read off a screen.
constexpr std::string_view kAlphabet = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
constexpr int kGeneratedLength = 16;  // about 93 bits

std::string MakePassword() {
  std::string password;
  while (password.size() < kGeneratedLength) {
    std::uint8_t byte = 0;
    FillRandom(&byte, 1);
    // Bytes beyond the largest multiple of the alphabet's size would favour its first letters.
    if (byte < 256 - 256 % kAlphabet.size()) password += kAlphabet[byte % kAlphabet.size()];
  }
  return password;
}

}  // namespace

std::optional<std::string> EnsureAdminPassword(const std::string& settings_path, const char* env_value) {
  std::optional<std::string> generated;
  IniFile::Edit(settings_path, [&](IniFile& ini) {
    // An empty value counts as unset: it would leave the built-in account without a usable password.
    if (!ini.ReadString("General", "AdminPassword").empty()) return;
    std::string password;
    if (env_value != nullptr && *env_value != '\0') {
      // The same decoding a login applies to the password typed into the form.
      password = SanitizeUtf8(env_value);
    } else {
      password = MakePassword();
      generated = password;
    }
    ini.WriteString("General", "AdminPassword", HashPassword(password));
  });
  return generated;
}

}  // namespace temberlo
