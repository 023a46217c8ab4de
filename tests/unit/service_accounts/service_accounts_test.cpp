/*
 * Tests the account store of TpptServObj against a settings.ini in a per-test temporary folder:
 * loading the numbered User sections, authenticating sessions, adding, changing and deleting
 * accounts, the General settings, user folders, the authentication cache and concurrent use. Each
 * test writes the file text, then starts the service the way the program does, constructing it and
 * calling LoadUsers, and drives it through sessions. Administrator calls run under the service's
 * request lock through As or AsAdmin. After changes, the tests compare the file with its hashes
 * masked, then restart the service to check that what was written loads back the same.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/request.h"
#include "service/admin_password.h"
#include "service/ini_file.h"
#include "service/password_hash.h"
#include "service/ppt_serv_obj.h"

namespace temberlo {
namespace {

namespace fs = std::filesystem;

// The built-in account's password given to the service at start. Per the tests, it counts only
// while the settings hold no AdminPassword.
constexpr char kInitial[] = "initial";

// A hash with the lowest cost, for settings files written by the tests.
std::string Hash(const std::string& password) { return HashPassword(password); }

// Reads the whole file in binary so its line endings stay exactly as written.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return std::move(content).str();
}

// The file with every stored hash replaced by "<hash>", for comparing with an expected text.
std::string WithoutHashes(const std::string& text) {
  std::string out;
  std::size_t pos = 0;
  // Each "$argon2id$" starts a hash that runs up to the next CR or LF, and that stretch is
  // replaced by "<hash>". For example, "Password=$argon2id$...\n" becomes "Password=<hash>\n". A
  // hash on a last line without a line end finishes the output right after "<hash>".
  for (std::size_t hash; (hash = text.find("$argon2id$", pos)) != std::string::npos;) {
    out.append(text, pos, hash - pos).append("<hash>");
    pos = text.find_first_of("\r\n", hash);
    if (pos == std::string::npos) return out;
  }
  return out.append(text, pos);
}

// isAdmin defaults to empty, which the refusal test shows counts as no administrator rights.
std::shared_ptr<Session> NewSession(const std::string& name, const std::string& password,
                                    const std::string& is_admin = {}) {
  auto session = std::make_shared<Session>("test");
  session->Set("UserName", name);
  session->Set("Password", password);
  session->Set("isAdmin", is_admin);
  return session;
}

class AccountsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetHashCost(HashCost::kMinimal);
    // The name joins the process id and the test name, so parallel runs and different tests never
    // share a folder.
    folder_ = fs::temp_directory_path() / ("service_accounts_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override {
    // The service is destroyed before the files it works on are removed.
    service_.reset();
    fs::remove_all(folder_);
  }

  std::string DataDir() const { return folder_.string() + "/"; }
  std::string Settings() const { return DataDir() + "settings.ini"; }
  // Replaces the file with the text, byte for byte.
  void PutSettings(const std::string& text) { std::ofstream(Settings(), std::ios::binary) << text; }
  std::string SettingsText() const { return ReadText(Settings()); }

  // Starts (or restarts) the service the way the program does: create, then load the accounts.
  TpptServObj& Start() {
    // The old service is destroyed before the new one is built on the same files.
    service_.reset();
    service_ = std::make_unique<TpptServObj>(ServiceOptions{
        .DataDir = DataDir(), .Presenters = nullptr, .Uploads = nullptr, .InitialAdminPassword = kInitial});
    service_->LoadUsers(IniFile::Load(Settings()));
    return *service_;
  }

  // Runs `call` under the request lock on behalf of a session, as the dispatcher does.
  template <typename Call>
  auto As(const std::shared_ptr<Session>& session, Call call) {
    // The Unlocker's destructor releases the lock even when call throws, which the refusal and
    // validation tests depend on.
    RequestInfo request;
    request.session = session;
    service_->Lock(request);
    struct Unlocker {
      TpptServObj& service;
      RequestInfo& request;
      ~Unlocker() { service.Unlock(request); }
    } unlock{*service_, request};
    return call(*service_);
  }
  template <typename Call>
  auto AsAdmin(Call call) {
    // The session's isAdmin is exactly "true". The refusal test shows that "TRUE", "false" and
    // empty are refused.
    return As(NewSession("admin", kInitial, "true"), call);
  }

  // Goes through Auth, which takes the name and password from the session and writes its isAdmin.
  bool Check(const std::shared_ptr<Session>& session) {
    RequestInfo request;
    request.session = session;
    return service_->Auth(request);
  }
  bool Check(const std::string& name, const std::string& password) {
    return Check(NewSession(name, password));
  }

  fs::path folder_;
  std::unique_ptr<TpptServObj> service_;
};

struct LoadCase {
  const char* label;
  std::string file;
  std::vector<std::pair<std::string, bool>> accounts;  // names and rights, the built-in one first
};

// LoadUsers reads User0, User1 and so on, and stops at the first number whose section is missing
// or empty. The built-in admin always comes first. Section names match in any case, a missing Name
// loads as an empty name, and names differing only in case are all listed. IsAdmin is true for a
// non-zero number such as 1 or 2 and false for text such as "abc".
TEST_F(AccountsTest, LoadUsersTakesTheSectionsUpToTheFirstGap) {
  const LoadCase cases[] = {
      {.label = "no file", .file = "", .accounts = {{"admin", true}}},
      {.label = "numbered sections",
       .file = "[User0]\nName=a\nIsAdmin=1\n[User1]\nName=b\n",
       .accounts = {{"admin", true}, {"a", true}, {"b", false}}},
      {.label = "a gap ends the loading",
       .file = "[User0]\nName=a\n[User2]\nName=c\n",
       .accounts = {{"admin", true}, {"a", false}}},
      {.label = "an empty section is a gap",
       .file = "[User0]\n[User1]\nName=b\n",
       .accounts = {{"admin", true}}},
      {.label = "missing name, duplicates, section names in any case",
       .file = "[USER0]\nPassword=x\nIsAdmin=abc\n[user1]\nName=b\n[User2]\nName=B\nIsAdmin=2\n",
       .accounts = {{"admin", true}, {"", false}, {"b", false}, {"B", true}}},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case starts without a file, so the "no file" case really has none.
    fs::remove(Settings());
    if (!c.file.empty()) PutSettings(c.file);
    Start();
    const Tulist users = AsAdmin([](TpptServObj& so) { return so.getUserList(); });
    ASSERT_EQ(users.size(), c.accounts.size());
    for (std::size_t i = 0; i < users.size(); ++i) {
      EXPECT_EQ(users[i].UserName, c.accounts[i].first);
      EXPECT_EQ(users[i].UserIsAdmin, c.accounts[i].second);
      // getUserList never answers with stored passwords.
      EXPECT_EQ(users[i].UserPass, "");  // never answered
    }
  }
}

struct AuthCase {
  const char* label;
  std::string name;
  std::string password;
  bool passes;
  const char* is_admin;
};

// Names match in any case and the first matching account decides, so the later "Bob" never passes.
// Passwords must match exactly, whether stored as a hash or as plain legacy text, and an empty
// password never passes. User7 sits behind the gap at User6, so it is never loaded. Once
// AdminPassword is stored, the initial password stops counting.
TEST_F(AccountsTest, AuthComparesWithTheFirstAccountOfTheName) {
  PutSettings("[General]\nAdminPassword=" + Hash("Secret") +
              "\n"
              "[User0]\nName=bob\nPassword=" +
              Hash("first") +
              "\nIsAdmin=1\n"
              "[User1]\nName=Bob\nPassword=" +
              Hash("second") +
              "\n"
              "[User2]\nName=legacy\nPassword=Clear Text\n"
              "[User3]\nName=\nPassword=\n"
              "[User4]\nName=nopass\n"
              "[User5]\nName=\xD0\x91\xD0\xBE\xD1\x80\xD0\xB8\xD1\x81\nPassword=" +
              Hash("\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C") +
              "\n"
              "[User7]\nName=hidden\nPassword=x\n");
  Start();
  const AuthCase cases[] = {
      {.label = "built-in, any case of the name",
       .name = "ADMIN",
       .password = "Secret",
       .passes = true,
       .is_admin = "true"},
      {.label = "password case counts",
       .name = "admin",
       .password = "secret",
       .passes = false,
       .is_admin = "false"},
      {.label = "initial password no longer counts",
       .name = "admin",
       .password = kInitial,
       .passes = false,
       .is_admin = "false"},
      {.label = "first match", .name = "BOB", .password = "first", .passes = true, .is_admin = "true"},
      {.label = "later duplicate never takes part",
       .name = "Bob",
       .password = "second",
       .passes = false,
       .is_admin = "false"},
      {.label = "clear legacy password",
       .name = "Legacy",
       .password = "Clear Text",
       .passes = true,
       .is_admin = "false"},
      {.label = "clear legacy password, case differs",
       .name = "legacy",
       .password = "clear text",
       .passes = false,
       .is_admin = "false"},
      {.label = "unknown name", .name = "nobody", .password = "x", .passes = false, .is_admin = "false"},
      {.label = "behind a gap", .name = "hidden", .password = "x", .passes = false, .is_admin = "false"},
      {.label = "no name and no password never pass",
       .name = "",
       .password = "",
       .passes = false,
       .is_admin = "false"},
      {.label = "no password never passes",
       .name = "nopass",
       .password = "",
       .passes = false,
       .is_admin = "false"},
      {.label = "non-ASCII name in another case, password as UTF-8 octets",
       .name = "\xD0\xB1\xD0\xBE\xD1\x80\xD0\xB8\xD1\x81",
       .password = "\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C",
       .passes = true,
       .is_admin = "false"},
  };
  for (const AuthCase& c : cases) {
    SCOPED_TRACE(c.label);
    // The session starts with isAdmin set to "true", so an expected "false" shows that a failed
    // check clears it.
    auto session = NewSession(c.name, c.password, "true");
    EXPECT_EQ(Check(session), c.passes);
    EXPECT_EQ(session->Get("isAdmin"), c.is_admin);
  }
}

// Without a settings file, the built-in account passes with the initial password, and neither
// starting nor checking creates a file.
TEST_F(AccountsTest, WithoutSettingsOnlyTheBuiltInAccountWithTheInitialPassword) {
  Start();
  EXPECT_TRUE(Check("admin", kInitial));
  EXPECT_FALSE(fs::exists(Settings()));
  const Tulist users = AsAdmin([](TpptServObj& so) { return so.getUserList(); });
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users[0].UserName, "admin");
  EXPECT_TRUE(users[0].UserIsAdmin);
}

struct Operation {
  enum Kind { kUpdate, kDelete } kind;
  std::string user;
  std::string password = {};
  bool is_admin = false;
};

struct FileCase {
  const char* label;
  std::string before;
  std::vector<Operation> operations;
  std::string after;                                             // hashes shown as <hash>
  std::vector<std::pair<std::string, std::string>> logins = {};  // must pass after a restart
  std::vector<std::string> list = {};                            // the names after a restart
};

TEST_F(AccountsTest, AccountOperationsKeepTheSectionsNumbered) {
  const std::string a = "[User0]\nName=A\nPassword=a\nIsAdmin=0\n";
  const std::string abc =
      a + "[User1]\nName=B\nPassword=b\nIsAdmin=1\n[User2]\nName=C\nPassword=c\nIsAdmin=0\n";
  // A new account takes the next free number after a blank line. A changed account keeps its
  // section and takes the name as spelled in the update. A delete renumbers the later sections up
  // and keeps other text and sections. Deleting the built-in account or an unknown name changes
  // nothing. An update of the built-in account writes only General AdminPassword.
  const FileCase cases[] = {
      {.label = "a new account takes the next number",
       .before = "[General]\nServerPort=8090\n" + abc,
       .operations = {{.kind = Operation::kUpdate, .user = "bob", .password = "pw", .is_admin = true}},
       .after = "[General]\nServerPort=8090\n" + abc + "\n[User3]\nName=bob\nPassword=<hash>\nIsAdmin=1\n",
       .logins = {{"bob", "pw"}, {"B", "b"}},
       .list = {"admin", "A", "B", "C", "bob"}},
      {.label = "a changed account keeps its section and position, spelled as given",
       .before = abc,
       .operations = {{.kind = Operation::kUpdate, .user = "bob", .password = "one"},
                      {.kind = Operation::kUpdate, .user = "b", .password = "two"},
                      {.kind = Operation::kUpdate, .user = "Bob", .password = "three", .is_admin = true}},
       .after = "[User0]\nName=A\nPassword=a\nIsAdmin=0\n[User1]\nName=b\nPassword=<hash>\nIsAdmin=0\n"
                "[User2]\nName=C\nPassword=c\nIsAdmin=0\n\n[User3]\nName=Bob\nPassword=<hash>\nIsAdmin=1\n",
       .logins = {{"bob", "three"}, {"B", "two"}},
       .list = {"admin", "A", "b", "C", "Bob"}},
      {.label = "deleting the first account moves the others up",
       .before = "; kept\n" + abc + "[Other]\nK=v\n",
       .operations = {{.kind = Operation::kDelete, .user = "a"}},
       .after = "; kept\n[User0]\nName=B\nPassword=b\nIsAdmin=1\n[User1]\nName=C\nPassword=c\nIsAdmin=0\n"
                "[Other]\nK=v\n",
       .logins = {{"b", "b"}, {"c", "c"}},
       .list = {"admin", "B", "C"}},
      {.label = "deleting the last account",
       .before = abc,
       .operations = {{.kind = Operation::kDelete, .user = "C"}},
       .after = "[User0]\nName=A\nPassword=a\nIsAdmin=0\n[User1]\nName=B\nPassword=b\nIsAdmin=1\n",
       .list = {"admin", "A", "B"}},
      {.label = "deleting the built-in account changes nothing",
       .before = abc,
       .operations = {{.kind = Operation::kDelete, .user = "ADMIN"}},
       .after = abc,
       .list = {"admin", "A", "B", "C"}},
      {.label = "deleting an unknown name leaves the accounts",
       .before = abc,
       .operations = {{.kind = Operation::kDelete, .user = "zed"}},
       .after = abc,
       .list = {"admin", "A", "B", "C"}},
      {.label = "the built-in account changes only its password",
       .before = a,
       .operations = {{.kind = Operation::kUpdate, .user = "Admin", .password = "new", .is_admin = false}},
       .after = a + "\n[General]\nAdminPassword=<hash>\n",
       .logins = {{"admin", "new"}},
       .list = {"admin", "A"}},
      {.label = "add, delete, add",
       .before = "",
       .operations = {{.kind = Operation::kUpdate, .user = "x", .password = "1"},
                      {.kind = Operation::kUpdate, .user = "y", .password = "2"},
                      {.kind = Operation::kDelete, .user = "X"},
                      {.kind = Operation::kUpdate, .user = "z", .password = "3"}},
       .after =
           "[User0]\nName=y\nPassword=<hash>\nIsAdmin=0\n\n[User1]\nName=z\nPassword=<hash>\nIsAdmin=0\n",
       .logins = {{"y", "2"}, {"z", "3"}},
       .list = {"admin", "y", "z"}},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove(Settings());
    if (!c.before.empty()) PutSettings(c.before);
    Start();
    for (const Operation& op : c.operations) {
      const std::string answer = AsAdmin([&](TpptServObj& so) {
        // Every operation must answer "Ok", including deletes that change nothing.
        return op.kind == Operation::kUpdate ? so.UpdateUser(op.user, op.password, op.is_admin)
                                             : so.DelUser(op.user);
      });
      EXPECT_EQ(answer, "Ok");
    }
    EXPECT_EQ(WithoutHashes(SettingsText()), c.after);
    for (const Operation& op : c.operations) {
      // No password given to an operation may appear as plain text after "=".
      if (!op.password.empty()) {
        EXPECT_EQ(SettingsText().find("=" + op.password + "\n"), std::string::npos);
      }
    }

    Start();  // what was written is what loads
    const Tulist users = AsAdmin([](TpptServObj& so) { return so.getUserList(); });
    std::vector<std::string> names;
    for (const TUserRec& user : users) names.push_back(user.UserName);
    EXPECT_EQ(names, c.list);
    for (const auto& [name, password] : c.logins) EXPECT_TRUE(Check(name, password)) << name;
  }
}

// For a session without administrator rights, UpdateUser, DelUser and SetConfig answer "not Ok",
// while getUserList and GetConfig throw a runtime_error saying "not Ok". The file and the accounts
// stay as they were. The values "false", "" and "TRUE" are all refused, so the check is exact and
// case-sensitive.
TEST_F(AccountsTest, AdministratorOperationsRefuseOtherSessions) {
  PutSettings("[User0]\nName=user\nPassword=pw\nIsAdmin=0\n");
  Start();
  const std::string before = SettingsText();
  for (const char* is_admin : {"false", "", "TRUE"}) {
    SCOPED_TRACE(is_admin);
    auto session = NewSession("user", "pw", is_admin);
    EXPECT_EQ(As(session, [](TpptServObj& so) { return so.UpdateUser("user", "new", true); }), "not Ok");
    EXPECT_EQ(As(session, [](TpptServObj& so) { return so.UpdateUser("eve", "new", true); }), "not Ok");
    EXPECT_EQ(As(session, [](TpptServObj& so) { return so.DelUser("user"); }), "not Ok");
    EXPECT_EQ(As(session, [](TpptServObj& so) { return so.SetConfig(true, 1); }), "not Ok");
    // The unary plus turns both captureless lambdas into function pointers of one type, so one
    // initializer list can hold them.
    for (auto call : {+[](TpptServObj& so) { so.getUserList(); }, +[](TpptServObj& so) { so.GetConfig(); }}) {
      try {
        As(session, call);
        ADD_FAILURE() << "no refusal";
      } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "not Ok");
      }
    }
  }
  EXPECT_EQ(SettingsText(), before);
  EXPECT_TRUE(Check("user", "pw"));
  EXPECT_FALSE(Check("eve", "new"));
}

// UpdateUser throws a runtime_error with the given message and writes nothing. An empty password
// is refused even for the built-in account. The longest name and names in other scripts are
// accepted afterwards.
TEST_F(AccountsTest, UpdateUserRefusesNamesThatCannotNameAFolder) {
  PutSettings("[User0]\nName=a\nPassword=a\n");
  Start();
  const std::string before = SettingsText();
  const struct {
    std::string name;
    std::string password;
    std::string message;
  } cases[] = {
      {"", "pw", "The user name must not be empty"},
      {"a/b", "pw", "The user name must not contain '/', '\\' or ':'"},
      {"a\\b", "pw", "The user name must not contain '/', '\\' or ':'"},
      {"c:", "pw", "The user name must not contain '/', '\\' or ':'"},
      {"..", "pw", "The user name must not be \".\" or contain \"..\""},
      {".", "pw", "The user name must not be \".\" or contain \"..\""},
      {"x..y", "pw", "The user name must not be \".\" or contain \"..\""},
      {"tab\there", "pw", "The user name must not contain control characters"},
      {"line\nIsAdmin=1", "pw", "The user name must not contain control characters"},
      {"c1\xC2\x85", "pw", "The user name must not contain control characters"},
      {"star*", "pw", "The user name must not contain any of < > \" | ? *"},
      {" lead", "pw", "The user name must not begin or end with a blank or end with a dot"},
      {"dot.", "pw", "The user name must not begin or end with a blank or end with a dot"},
      {std::string(65, 'n'), "pw", "The user name must not be longer than 64 characters"},
      {"a", "", "The password must not be empty"},
      {"admin", "", "The password must not be empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      AsAdmin([&](TpptServObj& so) { return so.UpdateUser(c.name, c.password, true); });
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
  EXPECT_EQ(SettingsText(), before);
  EXPECT_TRUE(Check("a", "a"));
  EXPECT_TRUE(Check("admin", kInitial));

  // The longest name and names in other scripts are fine.
  std::string longest;
  // 64 copies of a two-byte sequence make 128 bytes but 64 characters, and the name must pass, so
  // the length limit counts characters.
  for (int i = 0; i < 64; ++i) longest += "\xD0\x96";
  for (const std::string& name : {longest, std::string("Jos\xC3\xA9 O'Neil"), std::string("a.b-c_d e")}) {
    EXPECT_EQ(AsAdmin([&](TpptServObj& so) { return so.UpdateUser(name, "pw", false); }), "Ok");
    EXPECT_TRUE(Check(name, "pw")) << name;
  }
}

// The folder is DataDir plus the lower-cased name plus "/", for example "Bob" gives DataDir() +
// "bob/", and non-ASCII names are folded too. An empty name, ".", ".." and any name with "/"
// throw.
TEST_F(AccountsTest, UserFolderIsTheCaseFoldedName) {
  Start();
  EXPECT_EQ(service_->UserFolder("Bob"), DataDir() + "bob/");
  EXPECT_EQ(service_->UserFolder("\xD0\x91\xD0\xBE\xD0\xB1"), DataDir() + "\xD0\xB1\xD0\xBE\xD0\xB1/");
  for (const char* bad : {"", "..", "../x", "a/b", "."})
    EXPECT_THROW(service_->UserFolder(bad), std::runtime_error) << bad;
}

// Without a file, AllowWinAuth is false and ServerPort is 8081. SetConfig stores the port with no
// range check, so 70000 is written as given.
TEST_F(AccountsTest, SettingsRoundTripAndValueRules) {
  Start();
  TSettsRec settings = AsAdmin([](TpptServObj& so) { return so.GetConfig(); });
  EXPECT_FALSE(settings.AllowWinAuth);
  EXPECT_EQ(settings.ServerPort, 8081);
  EXPECT_FALSE(fs::exists(Settings()));  // reading creates nothing

  EXPECT_EQ(AsAdmin([](TpptServObj& so) { return so.SetConfig(false, 8090); }), "Ok");
  settings = AsAdmin([](TpptServObj& so) { return so.GetConfig(); });
  EXPECT_FALSE(settings.AllowWinAuth);
  EXPECT_EQ(settings.ServerPort, 8090);

  EXPECT_EQ(AsAdmin([](TpptServObj& so) { return so.SetConfig(true, 70000); }), "Ok");
  EXPECT_EQ(SettingsText(), "[General]\nAllowWinAuth=1\nServerPort=70000\n");  // no range cut here

  // A hex port "0x1F90" reads as 8080, while "abc" and the too-large 99999999999 fall back to
  // 8081. AllowWinAuth=2 is true, and "x" or 0 is false. Section and key names match in any case,
  // and blanks around a value are trimmed.
  const struct {
    const char* file;
    bool allow;
    std::int32_t port;
  } cases[] = {
      {"[General]\nServerPort=0x1F90\n", false, 8080},
      {"[General]\nServerPort=abc\nAllowWinAuth=2\n", true, 8081},
      {"[general]\nserverport = 70000 \nallowwinauth=0\n", false, 70000},
      {"[General]\nServerPort=99999999999\nAllowWinAuth=x\n", false, 8081},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    PutSettings(c.file);
    settings = AsAdmin([](TpptServObj& so) { return so.GetConfig(); });  // read anew on every call
    EXPECT_EQ(settings.AllowWinAuth, c.allow);
    EXPECT_EQ(settings.ServerPort, c.port);
  }
}

TEST_F(AccountsTest, RefusedWritesFailWithThePathAndKeepTheListChange) {
  Start();
  // A folder in place of settings.ini makes every write fail.
  fs::create_directory(Settings());  // cannot be read or replaced
  const std::string expected = "Unable to write to " + Settings();
  for (auto call : {+[](TpptServObj& so) { return so.UpdateUser("bob", "pw", false); },
                    +[](TpptServObj& so) { return so.SetConfig(true, 1); }}) {
    try {
      AsAdmin(call);
      ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), expected);
    }
  }
  // The rejected UpdateUser still added bob to the in-memory list.
  EXPECT_TRUE(Check("bob", "pw"));  // the list has the account until the next start
  EXPECT_TRUE(fs::is_directory(Settings()));
}

// Authentication results are cached per session and per password, and an account change drops the
// cached answer.
TEST_F(AccountsTest, TheAuthenticationCacheHashesOncePerLoginAndForgetsChangedAccounts) {
  PutSettings("[User0]\nName=bob\nPassword=" + Hash("pw") + "\nIsAdmin=1\n");
  Start();
  auto session = NewSession("bob", "pw");
  const auto checks = PasswordHashChecks();
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(Check(session));
  // Five checks with the same session and password cost one hash verification.
  EXPECT_EQ(PasswordHashChecks() - checks, 1u);
  EXPECT_EQ(session->Get("isAdmin"), "true");

  // Rights change: the very next check sees it, without hashing again.
  AsAdmin([](TpptServObj& so) { return so.UpdateUser("bob", "pw", false); });
  EXPECT_TRUE(Check(session));
  EXPECT_EQ(session->Get("isAdmin"), "false");

  // New password: the old one fails at once, the new one passes.
  AsAdmin([](TpptServObj& so) { return so.UpdateUser("bob", "changed", true); });
  // A new password makes the cached success for the old one fail at once.
  EXPECT_FALSE(Check(session));
  session->Set("Password", "changed");
  EXPECT_TRUE(Check(session));
  EXPECT_EQ(session->Get("isAdmin"), "true");

  // A failed attempt is remembered too, but a different password is tried.
  session->Set("Password", "wrong");
  const auto before_wrong = PasswordHashChecks();
  EXPECT_FALSE(Check(session));
  EXPECT_FALSE(Check(session));
  // Two checks with the same wrong password cost one verification, so failures are cached too.
  EXPECT_EQ(PasswordHashChecks() - before_wrong, 1u);

  // Deleted, then created again with the same password: no stale answer either way.
  session->Set("Password", "changed");
  EXPECT_TRUE(Check(session));
  AsAdmin([](TpptServObj& so) { return so.DelUser("BOB"); });
  // Deleting the account fails the session at once and clears isAdmin. Creating it again with the
  // same password then costs a fresh verification.
  EXPECT_FALSE(Check(session));
  EXPECT_EQ(session->Get("isAdmin"), "false");
  AsAdmin([](TpptServObj& so) { return so.UpdateUser("bob", "changed", false); });
  const auto before_new = PasswordHashChecks();
  EXPECT_TRUE(Check(session));
  EXPECT_EQ(PasswordHashChecks() - before_new, 1u);

  // Another session hashes for itself.
  EXPECT_TRUE(Check(NewSession("bob", "changed")));
  // A second session with the same name and password adds one more verification, so the cache is
  // kept per session.
  EXPECT_EQ(PasswordHashChecks() - before_new, 2u);
}

// isAdmin follows the credentials the session last passed with: after logging in as admin, it
// turns "false" once the session passes as user.
TEST_F(AccountsTest, AdminRightsFollowTheLatestLogin) {
  PutSettings("[User0]\nName=user\nPassword=pw\n");
  Start();
  auto session = NewSession("admin", kInitial);
  RequestInfo request;
  request.session = session;
  EXPECT_TRUE(service_->Authenticate(request, false));
  EXPECT_EQ(session->Get("isAdmin"), "true");
  session->Set("UserName", "user");
  session->Set("Password", "pw");
  EXPECT_TRUE(Check(session));
  EXPECT_EQ(session->Get("isAdmin"), "false");
}

// Four checker threads keep authenticating a steady account and the changing accounts u0 to u3,
// while two changer threads each make 15 calls on u0 to u5, every third call a delete. The steady
// account must never fail. Afterwards the in-memory list must equal what a restart loads.
TEST_F(AccountsTest, ConcurrentChecksAndChangesKeepListAndFileWhole) {
  PutSettings("[User0]\nName=steady\nPassword=" + Hash("pw") + "\n");
  Start();
  std::atomic<bool> stop{false};
  std::atomic<int> steady_failures{0};
  std::vector<std::thread> checkers;
  for (int t = 0; t < 4; ++t) {
    checkers.emplace_back([&, t] {
      auto steady = NewSession("steady", "pw");
      auto moving = NewSession("u" + std::to_string(t), "pw");
      while (!stop) {
        if (!Check(steady)) ++steady_failures;
        Check(moving);
        RequestInfo request;
        request.session = moving;
        service_->Authenticate(request, false);
      }
    });
  }
  std::vector<std::thread> changers;
  for (int t = 0; t < 2; ++t) {
    changers.emplace_back([&, t] {
      for (int i = 0; i < 15; ++i) {
        // The index is (i + t) % 6, for example t = 1 and i = 5 give u0, so the two changers work
        // on overlapping names.
        const std::string name = "u" + std::to_string((i + t) % 6);
        AsAdmin([&](TpptServObj& so) {
          return i % 3 == 2 ? so.DelUser(name) : so.UpdateUser(name, "pw", i % 2 == 0);
        });
      }
    });
  }
  for (auto& thread : changers) thread.join();
  stop = true;
  for (auto& thread : checkers) thread.join();
  EXPECT_EQ(steady_failures, 0);

  const Tulist in_memory = AsAdmin([](TpptServObj& so) { return so.getUserList(); });
  Start();
  const Tulist reloaded = AsAdmin([](TpptServObj& so) { return so.getUserList(); });
  ASSERT_EQ(reloaded.size(), in_memory.size());
  for (std::size_t i = 0; i < reloaded.size(); ++i) {
    EXPECT_EQ(reloaded[i].UserName, in_memory[i].UserName);
    EXPECT_EQ(reloaded[i].UserIsAdmin, in_memory[i].UserIsAdmin);
  }
  // The list size counts the built-in admin, so with n list accounts in User0 to User(n-1) this
  // checks that User n does not exist.
  EXPECT_FALSE(IniFile::Load(Settings()).SectionExists("User" + std::to_string(reloaded.size() - 1)));
}

// Given a value from the environment, EnsureAdminPassword stores its hash and returns nullopt, and
// a stored password stays as it is. With a null or empty value and no stored password, or an empty
// one, it makes up a 16-character password, returns it, stores only its hash and keeps the other
// keys.
TEST_F(AccountsTest, EnsureAdminPasswordSettlesTheFirstPasswordOnce) {
  // From the environment.
  EXPECT_EQ(EnsureAdminPassword(Settings(), "from env"), std::nullopt);
  const std::string stored = IniFile::Load(Settings()).ReadString("General", "AdminPassword");
  EXPECT_TRUE(IsPasswordHash(stored));
  EXPECT_TRUE(PasswordMatches("from env", stored));
  // Already there: nothing changes, whatever the environment says.
  EXPECT_EQ(EnsureAdminPassword(Settings(), "other"), std::nullopt);
  EXPECT_EQ(IniFile::Load(Settings()).ReadString("General", "AdminPassword"), stored);

  // Made up when the environment has none; an empty stored value counts as none.
  for (const char* env : {static_cast<const char*>(nullptr), ""}) {
    PutSettings("[General]\nServerPort=1\nAdminPassword=\n");
    const auto generated = EnsureAdminPassword(Settings(), env);
    ASSERT_TRUE(generated);
    EXPECT_EQ(generated->size(), 16u);
    const IniFile ini = IniFile::Load(Settings());
    EXPECT_TRUE(PasswordMatches(*generated, ini.ReadString("General", "AdminPassword")));
    EXPECT_EQ(ini.ReadInteger("General", "ServerPort"), 1);
    EXPECT_EQ(SettingsText().find(*generated), std::string::npos);
    Start();
    EXPECT_TRUE(Check("admin", *generated));
    EXPECT_FALSE(Check("admin", kInitial));
  }
  // Each generated password is new, so two fresh files get different ones.
  EXPECT_NE(EnsureAdminPassword(DataDir() + "a.ini", nullptr),
            EnsureAdminPassword(DataDir() + "b.ini", nullptr));
}

}  // namespace
}  // namespace temberlo
