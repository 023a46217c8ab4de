// The account list of the service and its copy in the settings file: loading, adding, replacing and
// deleting accounts, and the list for the administrator.
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <string>

#include "base/text.h"
#include "service/ini_file.h"
#include "service/password_hash.h"
#include "service/ppt_serv_obj.h"
#include "service/user_name.h"

namespace temberlo {

namespace {

// The built-in account always sits at position 0 of Users, and its password lives under
// General/AdminPassword instead of a numbered section.
constexpr char kBuiltInName[] = "admin";
constexpr char kGeneral[] = "General";

// Numbered sections start at User0, which holds Users[1], because position 0 is the built-in
// account.
std::string UserSection(std::size_t number) { return "User" + std::to_string(number); }

void WriteAccount(IniFile& ini, const std::string& section, const TUserRec& account) {
  ini.WriteString(section, "Name", account.UserName);
  ini.WriteString(section, "Password", account.UserPass);
  ini.WriteFlag(section, "IsAdmin", account.UserIsAdmin);
}

}  // namespace

void TpptServObj::LoadUsers(const IniFile& ini) {
  Tulist users;
  TUserRec built_in{.UserName = kBuiltInName, .UserPass = {}, .UserIsAdmin = true};
  // A value found in the file wins; the configured initial password is hashed only when the file
  // has none.
  if (auto stored = ini.FindString(kGeneral, "AdminPassword")) {
    built_in.UserPass = std::move(*stored);
  } else if (!options_.InitialAdminPassword.empty()) {
    built_in.UserPass = HashPassword(SanitizeUtf8(options_.InitialAdminPassword));
  }
  users.push_back(std::move(built_in));
  // Reading stops at the first missing number, so a gap such as User0, User2 hides every account
  // after it.
  for (std::size_t k = 0; ini.SectionExists(UserSection(k)); ++k) {
    const std::string section = UserSection(k);
    users.push_back(TUserRec{.UserName = ini.ReadString(section, "Name"),
                             .UserPass = ini.ReadString(section, "Password"),
                             .UserIsAdmin = ini.ReadFlag(section, "IsAdmin", false)});
  }
  // The list is built without the lock and swapped in under the exclusive lock, so readers see
  // either the old list or the new one whole.
  std::unique_lock guard(users_guard_);
  Users = std::move(users);
}

std::string TpptServObj::UpdateUser(const std::string& User, const std::string& Password, bool isAdmin) {
  if (!CallerIsAdmin()) return "not Ok";
  if (auto problem = UserNameProblem(User)) throw std::runtime_error(*problem);
  if (Password.empty()) throw std::runtime_error("The password must not be empty");

  // Hashing takes a while; the list is not held meanwhile.
  const std::string stored = HashPassword(Password);
  TUserRec written;
  {
    std::unique_lock guard(users_guard_);
    auto it = Users.begin();
    while (it != Users.end() && !SameUserName(it->UserName, User)) ++it;
    // A match at position 0 is the built-in account: only its password changes, whatever isAdmin
    // says.
    if (it != Users.end() && it == Users.begin()) {
      it->UserPass = stored;  // the built-in account keeps its name and its rights
    } else if (it != Users.end()) {
      *it = TUserRec{.UserName = User, .UserPass = stored, .UserIsAdmin = isAdmin};
    } else {
      it = Users.insert(Users.end(), TUserRec{.UserName = User, .UserPass = stored, .UserIsAdmin = isAdmin});
    }
    // The copy taken under the lock is written to the file after the lock is released.
    written = *it;
  }
  UpdateUIni(written);
  return "Ok";
}

std::string TpptServObj::DelUser(const std::string& User) {
  if (!CallerIsAdmin()) return "not Ok";
  // The built-in name is refused quietly and still answered "Ok".
  if (EqualsIgnoreCase(User, kBuiltInName)) return "Ok";
  {
    std::unique_lock guard(users_guard_);
    // Position 0 is the built-in account, which is never deleted.
    for (auto it = Users.begin() + (Users.empty() ? 0 : 1); it != Users.end(); ++it) {
      if (SameUserName(it->UserName, User)) {
        Users.erase(it);
        break;
      }
    }
  }
  // The file is rewritten even when no account matched.
  UpdateUIniOnDel();
  return "Ok";
}

Tulist TpptServObj::getUserList() {
  // A caller who is not an administrator gets an exception here, not the "not Ok" string the other
  // calls answer.
  if (!CallerIsAdmin()) throw std::runtime_error("not Ok");
  std::shared_lock guard(users_guard_);
  Tulist list;
  list.reserve(Users.size());
  for (const TUserRec& account : Users) {
    // The stored hashes are left out of the copies handed out.
    list.push_back(
        TUserRec{.UserName = account.UserName, .UserPass = {}, .UserIsAdmin = account.UserIsAdmin});
  }
  return list;
}

void TpptServObj::UpdateUIni(const TUserRec& UR) {
  IniFile::Edit(SettingsPath(), [&](IniFile& ini) {
    if (EqualsIgnoreCase(UR.UserName, kBuiltInName)) {
      ini.WriteString(kGeneral, "AdminPassword", UR.UserPass);
      return;
    }
    // The account's own section, else the first free number.
    std::size_t k = 0;
    // Example: with User0=alice and User1=bob, bob stops k at 1, while carol stops it at 2 and a
    // new User2 is written.
    while (ini.SectionExists(UserSection(k)) &&
           !SameUserName(ini.ReadString(UserSection(k), "Name"), UR.UserName)) {
      ++k;
    }
    WriteAccount(ini, UserSection(k), UR);
  });
}

void TpptServObj::UpdateUIniOnDel() {
  Tulist users;
  {
    std::shared_lock guard(users_guard_);
    users = Users;
  }
  IniFile::Edit(SettingsPath(), [&](IniFile& ini) {
    // Users[p] is written to section User(p-1), renumbering every section after the deleted
    // account.
    for (std::size_t p = 1; p < users.size(); ++p) WriteAccount(ini, UserSection(p - 1), users[p]);
    // The former last section, which the deletion left over.
    const std::string left_over = UserSection(users.empty() ? 0 : users.size() - 1);
    if (ini.SectionExists(left_over)) ini.EraseSection(left_over);
  });
}

}  // namespace temberlo
