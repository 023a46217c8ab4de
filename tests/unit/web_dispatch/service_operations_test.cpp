// The dispatcher with the service's own operation table, against a real service on a fresh data folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "service/ini_file.h"
#include "service/password_hash.h"
#include "service/ppt_serv_obj.h"
#include "web/dispatcher.h"

namespace temberlo {
namespace {

// Password given to the service for its first administrator; the fixture's admin_ session logs in
// with it.
constexpr char kAdminPassword[] = "initial secret";

// Each test gets its own temporary data folder, a service rooted there, and a dispatcher that runs
// the service's operation table and checks each request with the service's own Authenticate.
class ServiceDispatchTest : public testing::Test {
 protected:
  // Hashing at the lowest cost keeps every login in the suite cheap; the setting is global, so it
  // is made once for the whole suite.
  static void SetUpTestSuite() { SetHashCost(HashCost::kMinimal); }

  // Members are built in declaration order, so folder_ exists before the service takes it as
  // DataDir, and main_thread_ and service_ exist before the dispatcher that refers to them.
  ServiceDispatchTest()
      : folder_(MakeFolder()),
        service_(ServiceOptions{.DataDir = folder_ + "/",
                                .Presenters = nullptr,
                                .Uploads = nullptr,
                                .InitialAdminPassword = kAdminPassword}),
        dispatcher_(service_, main_thread_,
                    [this](RequestInfo& request) { return service_.Authenticate(request, false); }) {
    // Loads the users from whatever the settings path holds before the first request is
    // dispatched.
    service_.LoadUsers(IniFile::Load(service_.SettingsPath()));
  }
  // Removing the folder after each test leaves no settings or files behind for the next one.
  ~ServiceDispatchTest() override { std::filesystem::remove_all(folder_); }

  static std::string MakeFolder() {
    // mkdtemp replaces the six trailing X characters in place and creates the folder, so the
    // changed pattern is the folder's real path.
    std::string pattern = std::filesystem::temp_directory_path().string() + "/web-dispatch-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return pattern;
  }

  // A session only carries the name and password; whether they are accepted is decided when a
  // request is dispatched.
  static std::shared_ptr<Session> Login(const std::string& user, const std::string& password) {
    auto session = std::make_shared<Session>("session-" + user);
    session->Set("UserName", user);
    session->Set("Password", password);
    return session;
  }

  // Dispatch answers std::nullopt when the name is not in the operation table (see the last test);
  // otherwise the answer is the reply text.
  std::optional<std::string> Call(const std::shared_ptr<Session>& session, FormFields fields) {
    RequestInfo request;
    request.session = session;
    request.fields = std::move(fields);
    return dispatcher_.Dispatch(request);
  }

  const std::string folder_;
  MainThreadQueue main_thread_;
  TpptServObj service_;
  Dispatcher dispatcher_;
  // Declared last so it is built after the service; "ADMIN" in capitals still logs in as the
  // listed "admin".
  const std::shared_ptr<Session> admin_ = Login("ADMIN", kAdminPassword);
};

TEST_F(ServiceDispatchTest, OffersTheServiceRemoteOperationsInDeclarationOrder) {
  constexpr auto kInt = ParamType::kInteger;
  constexpr auto kFlag = ParamType::kFlag;
  constexpr auto kText = ParamType::kText;
  constexpr auto kHere = RunsOn::kConnectionThread;
  constexpr auto kMain = RunsOn::kMainThread;
  struct Expected {
    std::string name;
    std::vector<std::pair<std::string, ParamType>> params;
    RunsOn runs_on;
  } const expected[] = {
      {"proc1", {{"count", kInt}}, kHere},
      {"proc2", {}, kHere},
      {"GetFileUploadProgress", {{"dl_id", kText}}, kHere},
      {"getFileList", {}, kHere},
      {"getLastFile", {}, kHere},
      {"DeleteFiles", {{"files", kText}}, kHere},
      {"StartPresent", {{"pfile", kText}}, kMain},
      {"GetCurrPresRec", {}, kMain},
      {"GetCurrPresRecEx", {}, kMain},
      {"MakeImg", {{"Idx", kInt}}, kMain},
      {"GoSlide", {{"Idx", kInt}}, kMain},
      {"Next", {}, kMain},
      {"SkipAnimation", {}, kMain},
      {"StopPresent", {}, kMain},
      {"UpdateUser", {{"User", kText}, {"Password", kText}, {"isAdmin", kFlag}}, kMain},
      {"DelUser", {{"User", kText}}, kMain},
      {"getUserList", {}, kHere},
      {"GetConfig", {}, kHere},
      {"SetConfig", {{"AllowWinAuth", kFlag}, {"ServerPort", kInt}}, kHere},
  };
  // The table is compared entry by entry, so adding, removing or reordering a service operation
  // fails this test until the list is updated.
  const OperationTable& table = dispatcher_.Operations();
  ASSERT_EQ(table.Operations().size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const RemoteOperation& operation = table.Operations()[i];
    EXPECT_EQ(operation.name, expected[i].name);
    EXPECT_EQ(operation.runs_on, expected[i].runs_on) << operation.name;
    std::vector<std::pair<std::string, ParamType>> params;
    // Only the name and type of each parameter are compared, in declared order.
    for (const auto& param : operation.params) params.emplace_back(param.name, param.type);
    EXPECT_EQ(params, expected[i].params) << operation.name;
  }
}

// The cases run in order against one service, so each answer depends on the calls before it: the
// port reads 8081 until SetConfig stores 8090.
TEST_F(ServiceDispatchTest, AnswersTheOperationsOfAnAdministrator) {
  struct Case {
    FormFields fields;
    std::string answer;
  } const cases[] = {
      {{{"func", "getconfig"}}, R"({"AllowWinAuth":false,"ServerPort":8081})"},
      {{{"func", "SetConfig"}, {"allowwinauth", "FALSE"}, {"ServerPort", "8090"}}, R"("Ok")"},
      {{{"func", "GetConfig"}}, R"({"AllowWinAuth":false,"ServerPort":8090})"},
      {{{"func", "getUserList"}}, R"([{"UserName":"admin","UserPass":"","UserIsAdmin":true}])"},
      {{{"func", "UpdateUser"}, {"User", "bob"}, {"Password", "b\xC3\xA9"}, {"isAdmin", "yes"}}, R"("Ok")"},
      {{{"func", "getUserList"}},
       R"([{"UserName":"admin","UserPass":"","UserIsAdmin":true},{"UserName":"bob","UserPass":"","UserIsAdmin":false}])"},
      {{{"func", "getFileList"}}, "[]"},
      {{{"func", "GoSlide"}, {"Idx", "3"}, {"unrelated", "1"}}, "Parameter count mismatch"},
      {{{"func", "DelUser"}, {"User", "Admin"}}, R"("Ok")"},
      {{{"func", "getUserList"}},
       R"([{"UserName":"admin","UserPass":"","UserIsAdmin":true},{"UserName":"bob","UserPass":"","UserIsAdmin":false}])"},
  };
  // Function and parameter names match regardless of case, "FALSE" and "yes" are read as flags, an
  // extra field fails the count check with a plain-text answer, and deleting "Admin" answers "Ok"
  // while the administrator stays in the list.
  for (const auto& c : cases) EXPECT_EQ(Call(admin_, c.fields), c.answer) << c.fields.front().second;

  // The password set through the remote call, sent as UTF-8 octets, is the one the login accepts.
  EXPECT_EQ(Call(Login("bob", "b\xC3\xA9"), {{"func", "getFileList"}}), "[]");

  // value() throws if the call was not dispatched; with no show running the current slide reads
  // -1.
  const auto status = nlohmann::json::parse(Call(admin_, {{"func", "GetCurrPresRec"}}).value());
  EXPECT_EQ(status.at("CurrSlide"), -1);
}

TEST_F(ServiceDispatchTest, RefusesAdministratorOperationsInTheirTwoShapes) {
  // An ordinary user is created first, so that bob's refusals come from his rights and not from a
  // failed login.
  ASSERT_EQ(Call(admin_, {{"func", "UpdateUser"}, {"User", "bob"}, {"Password", "pw"}, {"isAdmin", "false"}}),
            R"("Ok")");
  const auto bob = Login("bob", "pw");
  struct Case {
    FormFields fields;
    std::string answer;
  } const cases[] = {
      {{{"func", "UpdateUser"}, {"User", "eve"}, {"Password", "x"}, {"isAdmin", "true"}}, R"("not Ok")"},
      {{{"func", "DelUser"}, {"User", "bob"}}, R"("not Ok")"},
      {{{"func", "SetConfig"}, {"AllowWinAuth", "true"}, {"ServerPort", "1"}}, R"("not Ok")"},
      {{{"func", "getUserList"}}, "not Ok"},
      {{{"func", "GetConfig"}}, "not Ok"},
  };
  // Operations that change state refuse with the JSON text "\"not Ok\"", the two reads with bare
  // not Ok text; the checks after the loop show that none of the refused calls changed anything.
  for (const auto& c : cases) EXPECT_EQ(Call(bob, c.fields), c.answer) << c.fields.front().second;
  EXPECT_EQ(Call(admin_, {{"func", "GetConfig"}}), R"({"AllowWinAuth":false,"ServerPort":8081})");
  EXPECT_EQ(
      Call(admin_, {{"func", "getUserList"}}),
      R"([{"UserName":"admin","UserPass":"","UserIsAdmin":true},{"UserName":"bob","UserPass":"","UserIsAdmin":false}])");
}

TEST_F(ServiceDispatchTest, CallsNothingForAStrangerOrAnOperationOutsideTheTable) {
  // An anonymous session and a wrong password both get "not Ok" even where parameters are missing,
  // so the login is checked before the parameter count.
  for (const auto& session : {std::make_shared<Session>("anonymous"), Login("admin", "wrong")}) {
    for (const auto& operation : dispatcher_.Operations().Operations()) {
      EXPECT_EQ(Call(session, {{"func", operation.name}}), "not Ok") << operation.name;
    }
  }
  // Service members that are not remote operations, asked for by name even by the administrator.
  for (const char* name : {"Lock", "Unlock", "Create", "Destroy", "LoadUsers", "Auth", "Authenticate",
                           "UpdateUIni", "UpdateUIniOnDel", "SettingsPath", "UserFolder"}) {
    // std::nullopt, rather than a refusal text, marks a name that the table does not hold.
    EXPECT_EQ(Call(admin_, {{"func", name}}), std::nullopt) << name;
  }
  // None of the calls above wrote the settings file.
  EXPECT_FALSE(std::filesystem::exists(service_.SettingsPath()));
}

}  // namespace
}  // namespace temberlo
