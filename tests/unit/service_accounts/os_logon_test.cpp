// Runs under pam_wrapper with pam_matrix (see CMakeLists.txt): the accounts are those of its passdb.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "base/request.h"
#include "platform/logon.h"
#include "service/ini_file.h"
#include "service/password_hash.h"
#include "service/ppt_serv_obj.h"

namespace temberlo {
namespace {

namespace fs = std::filesystem;

// Returns true only when PAM_WRAPPER is exactly "1". Otherwise the tests skip, since the accounts
// exist only in the wrapper's passdb.
bool UnderPamWrapper() {
  const char* enabled = std::getenv("PAM_WRAPPER");
  return enabled != nullptr && std::string(enabled) == "1";
}

// The system check is exact: a different letter case in the name or password fails. A NUL followed
// by more text in the name, or a trailing NUL in the password, also fails, as does an empty name
// or password.
TEST(OsLogon, AsksTheSystemForNameAndPassword) {
  if (!UnderPamWrapper()) GTEST_SKIP() << "needs pam_wrapper: run through ctest";
  const struct {
    const char* label;
    std::string user;
    std::string password;
    bool accepted;
  } cases[] = {
      {"right", "osuser", "os-secret", true},
      {"wrong password", "osuser", "os-Secret", false},
      {"name case counts for the system", "OSUSER", "os-secret", false},
      {"unknown", "nobody", "os-secret", false},
      {"account not allowed for this service", "elsewhere", "x", false},
      {"empty password", "osuser", "", false},
      {"empty name", "", "os-secret", false},
      {"NUL cuts nothing short", std::string("osuser\0x", 8), "os-secret", false},
      {"NUL in the password", "osuser", std::string("os-secret\0", 10), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::OsLogon(c.user, c.password), c.accepted) << c.label;
  }
}

TEST(OsLogon, TheRuleAdmitsSystemAccountsWithoutAdministratorRights) {
  if (!UnderPamWrapper()) GTEST_SKIP() << "needs pam_wrapper: run through ctest";
  // The minimal cost keeps hashing the list password fast.
  SetHashCost(HashCost::kMinimal);
  const fs::path folder = fs::temp_directory_path() / ("os_logon_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const std::string data_dir = folder.string() + "/";
  // bob is a list account with administrator rights and the list password list-bob.
  IniFile::Load(data_dir + "settings.ini").WriteString("User0", "Name", "bob");
  IniFile::Load(data_dir + "settings.ini").WriteString("User0", "Password", HashPassword("list-bob"));
  IniFile::Load(data_dir + "settings.ini").WriteFlag("User0", "IsAdmin", true);
  {
    TpptServObj service(ServiceOptions{
        .DataDir = data_dir, .Presenters = nullptr, .Uploads = nullptr, .InitialAdminPassword = "initial"});
    service.LoadUsers(IniFile::Load(data_dir + "settings.ini"));

    // The second argument of Authenticate switches system logon on or off. Every case starts with
    // isAdmin set to "true", so the expected value shows what Authenticate writes: only bob's list
    // password keeps "true". A system password, even one for the same name, gives "false", and
    // with system logon off bob's system password fails.
    const struct {
      const char* label;
      std::string user;
      std::string password;
      bool allow;
      bool passes;
      const char* is_admin;
    } cases[] = {
        {"list account", "bob", "list-bob", true, true, "true"},
        {"system password of a list account", "bob", "os-bob", true, true, "false"},
        {"system logon switched off", "bob", "os-bob", false, false, "false"},
        {"system account", "osuser", "os-secret", true, true, "false"},
        {"system account, wrong password", "osuser", "nope", true, false, "false"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.label);
      RequestInfo request;
      request.session = std::make_shared<Session>("s");
      request.session->Set("UserName", c.user);
      request.session->Set("Password", c.password);
      request.session->Set("isAdmin", "true");
      EXPECT_EQ(service.Authenticate(request, c.allow), c.passes);
      EXPECT_EQ(request.session->Get("isAdmin"), c.is_admin);
    }
  }
  // The service is destroyed at the end of the block above, before its folder is removed.
  fs::remove_all(folder);
}

}  // namespace
}  // namespace temberlo
