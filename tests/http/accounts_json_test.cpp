// Accounts, the login and remote calls through the real server: operations by name, the count rule,
// the administrator's rights, accounts kept across a restart, bad input, and the cookies of "/".
#include <gtest/gtest.h>

#include <ctime>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "remote_call.h"
#include "station_process.h"

namespace temberlo::testing {
namespace {

constexpr char kNoShow[] = R"({"PresName":"none","CurrUser":"","SlideCount":0,"CurrSlide":-1,"CurrClick":0,"ClickCount":0})";
// What the server sends for a call whose name is not callable: its default content, none of ours.
constexpr char kNoAnswer[] = "<HTML><BODY><B>200 OK</B></BODY></HTML>";

std::string SettingsFile(const StationProcess& station) { return ReadFile(station.data_dir() + "/settings.ini"); }

std::vector<std::string> UserNames(HttpClient& admin) {
  std::vector<std::string> names;
  const std::string body = Call(admin, "getUserList");
  const auto list = nlohmann::json::parse(body, nullptr, false);
  EXPECT_TRUE(list.is_array()) << body;
  if (!list.is_array()) return names;
  for (const auto& account : list) {
    EXPECT_EQ(account.at("UserPass"), "");  // no operation answers a password
    names.push_back(account.at("UserName"));
  }
  return names;
}

// An IMF-fixdate as the server writes it; nullopt when it is not one.
std::optional<std::time_t> ParseImfDate(const std::string& text) {
  std::tm parts{};
  const char* end = ::strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &parts);
  if (end == nullptr) return std::nullopt;
  return ::timegm(&parts);
}

// The value of the cookie `name` among the reply's Set-Cookie headers; empty when it sets none.
std::string SetCookie(const HttpReply& reply, const std::string& name) {
  for (const auto& cookie : reply.Headers("Set-Cookie")) {
    if (cookie.rfind(name + "=", 0) == 0) return cookie;
  }
  return {};
}

TEST(AccountsJsonTest, OperationsAreFoundByNameInAnyLetterCaseAndTheFieldCountMustMatch) {
  StationProcess station;
  auto admin = LoggedIn(station, "admin", "secret");
  struct Case {
    std::string func;
    Fields fields;
    std::string answer;
  };
  const Case cases[] = {
      {.func = "GetCurrPresRec", .fields = {}, .answer = kNoShow},
      {.func = "getcurrpresrec", .fields = {}, .answer = kNoShow},
      {.func = "GETCURRPRESRECEX", .fields = {}, .answer = kNoShow},
      {.func = "gEtCoNfIg", .fields = {}, .answer = R"({"AllowWinAuth":false,"ServerPort":0})"},
      {.func = "PROC1", .fields = {{"COUNT", "3"}}, .answer = "[0,1,2]"},
      {.func = "proc1", .fields = {{"count", "12abc"}}, .answer = "[0,1,2,3,4,5,6,7,8,9,10,11]"},
      {.func = "proc1", .fields = {{"count", "$3"}}, .answer = "[0,1,2]"},
      {.func = "proc1", .fields = {{"count", "abc"}}, .answer = "[]"},
      {.func = "proc2", .fields = {}, .answer = R"({"uSize":10,"fSize":100})"},
      // Parameter names match in any case; a field that names no parameter counts all the same.
      {.func = "goslide", .fields = {{"idx", "3"}}, .answer = kNoShow},
      {.func = "GoSlide", .fields = {{"unrelated", "1"}}, .answer = kNoShow},
      {.func = "GoSlide", .fields = {}, .answer = "Parameter count mismatch"},
      {.func = "GoSlide", .fields = {{"Idx", "3"}, {"other", "x"}}, .answer = "Parameter count mismatch"},
      {.func = "getUserList", .fields = {{"extra", ""}}, .answer = "Parameter count mismatch"},
      {.func = "proc1", .fields = {{"count", "2000000"}},
       .answer = "The count 2000000 is above the limit of 1000000"},
      // Not callable: the service's other members, unknown names, no name.
      {.func = "Auth", .fields = {}, .answer = kNoAnswer},
      {.func = "LoadUsers", .fields = {}, .answer = kNoAnswer},
      {.func = "Lock", .fields = {}, .answer = kNoAnswer},
      {.func = "NoSuchThing", .fields = {}, .answer = kNoAnswer},
      {.func = "", .fields = {}, .answer = kNoAnswer},
  };
  for (const Case& c : cases) EXPECT_EQ(Call(*admin, c.func, c.fields), c.answer) << c.func;

  // A count mismatch runs nothing: the account is not added.
  EXPECT_EQ(Call(*admin, "UpdateUser", {{"User", "bob"}, {"Password", "pw"}, {"isAdmin", "false"}, {"x", "y"}}),
            "Parameter count mismatch");
  EXPECT_EQ(UserNames(*admin), std::vector<std::string>{"admin"});
}

TEST(AccountsJsonTest, OnlyAdministratorsManageAccountsAndSettings) {
  StationProcess station;
  auto admin = LoggedIn(station, "admin", "secret");
  EXPECT_EQ(Call(*admin, "UpdateUser", {{"User", "bob"}, {"Password", "bob-pw"}, {"isAdmin", "false"}}), "\"Ok\"");
  EXPECT_EQ(Call(*admin, "UpdateUser", {{"User", "carol"}, {"Password", "carol-pw"}, {"isAdmin", "TRUE"}}),
            "\"Ok\"");
  const std::string before = SettingsFile(station);

  auto bob = LoggedIn(station, "BOB", "bob-pw");  // names compare without regard to case
  // Operations that answer text refuse with the JSON string; those that answer a record or a list fail
  // with the plain text.
  EXPECT_EQ(Call(*bob, "UpdateUser", {{"User", "bob"}, {"Password", "x"}, {"isAdmin", "true"}}), "\"not Ok\"");
  EXPECT_EQ(Call(*bob, "DelUser", {{"User", "carol"}}), "\"not Ok\"");
  EXPECT_EQ(Call(*bob, "SetConfig", {{"AllowWinAuth", "true"}, {"ServerPort", "80"}}), "\"not Ok\"");
  EXPECT_EQ(Call(*bob, "getUserList"), "not Ok");
  EXPECT_EQ(Call(*bob, "GetConfig"), "not Ok");
  EXPECT_EQ(Call(*bob, "GetCurrPresRec"), kNoShow);  // but bob is logged in
  EXPECT_EQ(SettingsFile(station), before);

  // carol was given the right with "TRUE".
  auto carol = LoggedIn(station, "carol", "carol-pw");
  EXPECT_EQ(UserNames(*carol), (std::vector<std::string>{"admin", "bob", "carol"}));
  // A password that differs in letter case is a wrong password.
  auto wrong = LoggedIn(station, "carol", "CAROL-PW");
  EXPECT_EQ(Call(*wrong, "GetCurrPresRec"), "not Ok");
}

TEST(AccountsJsonTest, ASessionThatIsNotLoggedInGetsNotOkForEveryCall) {
  StationProcess station;
  HttpClient stranger(station.port());
  HttpClient wrong_password(station.port());
  StationProcess::LogIn(wrong_password, "admin", "guess");
  HttpClient logged_out(station.port());
  StationProcess::LogIn(logged_out, "admin", "secret");
  logged_out.Post("/", "func=logout");
  const std::string before = SettingsFile(station);
  for (HttpClient* client : {&stranger, &wrong_password, &logged_out}) {
    for (const auto& [func, fields] : std::vector<std::pair<std::string, Fields>>{
             {"GetCurrPresRec", {}},
             {"getFileList", {}},
             {"NoSuchThing", {}},
             {"UpdateUser", {{"User", "mallory"}, {"Password", "x"}, {"isAdmin", "true"}}},
             {"SetConfig", {{"AllowWinAuth", "true"}, {"ServerPort", "1"}}},
             {"StartPresent", {{"pfile", "x.pptx"}}},
         }) {
      EXPECT_EQ(Call(*client, func, fields), "not Ok") << func;
    }
  }
  EXPECT_EQ(SettingsFile(station), before);
}

TEST(AccountsJsonTest, AccountsAndTheAdministratorPasswordSurviveARestart) {
  StationProcess station;
  {
    auto admin = LoggedIn(station, "admin", "secret");
    for (const char* name : {"alice", "bob", "carol"}) {
      ASSERT_EQ(Call(*admin, "UpdateUser", {{"User", name}, {"Password", std::string(name) + "-1"}, {"isAdmin", "false"}}),
                "\"Ok\"");
    }
    // A new password for Bob keeps his place and takes his spelling; alice goes; admin gets a new password
    // but stays an administrator.
    ASSERT_EQ(Call(*admin, "UpdateUser", {{"User", "Bob"}, {"Password", "bob-2"}, {"isAdmin", "false"}}), "\"Ok\"");
    ASSERT_EQ(Call(*admin, "DelUser", {{"User", "ALICE"}}), "\"Ok\"");
    ASSERT_EQ(Call(*admin, "DelUser", {{"User", "Admin"}}), "\"Ok\"");  // never deleted
    ASSERT_EQ(Call(*admin, "UpdateUser", {{"User", "admin"}, {"Password", "new-secret"}, {"isAdmin", "false"}}),
              "\"Ok\"");
  }
  const std::string stored = SettingsFile(station);
  for (const char* clear : {"bob-2", "carol-1", "new-secret"}) EXPECT_EQ(stored.find(clear), std::string::npos);

  station.Restart();  // TEMBERLO_ADMIN_PASSWORD=secret again: the stored password wins
  EXPECT_EQ(Call(*LoggedIn(station, "admin", "secret"), "GetConfig"), "not Ok");
  auto admin = LoggedIn(station, "admin", "new-secret");
  EXPECT_EQ(UserNames(*admin), (std::vector<std::string>{"admin", "Bob", "carol"}));
  EXPECT_EQ(Call(*LoggedIn(station, "bob", "bob-2"), "GetCurrPresRec"), kNoShow);
  EXPECT_EQ(Call(*LoggedIn(station, "bob", "bob-1"), "GetCurrPresRec"), "not Ok");
  EXPECT_EQ(Call(*LoggedIn(station, "alice", "alice-1"), "GetCurrPresRec"), "not Ok");
  EXPECT_EQ(Call(*LoggedIn(station, "carol", "carol-1"), "GetConfig"), "not Ok");  // not an administrator
}

TEST(AccountsJsonTest, APasswordChangeOrDeletionTakesEffectOnTheNextRequest) {
  StationProcess station;
  auto admin = LoggedIn(station, "admin", "secret");
  ASSERT_EQ(Call(*admin, "UpdateUser", {{"User", "bob"}, {"Password", "one"}, {"isAdmin", "false"}}), "\"Ok\"");
  auto bob = LoggedIn(station, "bob", "one");
  ASSERT_EQ(Call(*bob, "GetCurrPresRec"), kNoShow);
  ASSERT_EQ(Call(*admin, "UpdateUser", {{"User", "bob"}, {"Password", "two"}, {"isAdmin", "false"}}), "\"Ok\"");
  EXPECT_EQ(Call(*bob, "GetCurrPresRec"), "not Ok");
  auto bob_again = LoggedIn(station, "bob", "two");
  ASSERT_EQ(Call(*bob_again, "GetCurrPresRec"), kNoShow);
  ASSERT_EQ(Call(*admin, "DelUser", {{"User", "bob"}}), "\"Ok\"");
  EXPECT_EQ(Call(*bob_again, "GetCurrPresRec"), "not Ok");
}

TEST(AccountsJsonTest, UpdateUserRefusesUnusableNamesAndEmptyPasswordsWithAReason) {
  StationProcess station;
  auto admin = LoggedIn(station, "admin", "secret");
  const std::string before = SettingsFile(station);
  struct Case {
    std::string user;
    std::string password;
    std::string reason;  // a part of the answer
  };
  const Case cases[] = {
      {.user = "", .password = "pw", .reason = "must not be empty"},
      {.user = "a/b", .password = "pw", .reason = "must not contain"},
      {.user = "a\\b", .password = "pw", .reason = "must not contain"},
      {.user = "c:", .password = "pw", .reason = "must not contain"},
      {.user = "..", .password = "pw", .reason = ".."},
      {.user = "x..y", .password = "pw", .reason = ".."},
      {.user = "tab\there", .password = "pw", .reason = "control characters"},
      {.user = std::string(65, 'n'), .password = "pw", .reason = "64"},
      {.user = std::string(1 << 20, 'n'), .password = "pw", .reason = "64"},
      {.user = "bob", .password = "", .reason = "password must not be empty"},
  };
  for (const Case& c : cases) {
    const std::string answer = Call(*admin, "UpdateUser", {{"User", c.user}, {"Password", c.password}, {"isAdmin", "false"}});
    EXPECT_NE(answer.find(c.reason), std::string::npos) << c.user.substr(0, 20) << ": " << answer;
    EXPECT_NE(answer.front(), '"') << answer;  // a failure text, not JSON
  }
  EXPECT_EQ(UserNames(*admin), std::vector<std::string>{"admin"});
  EXPECT_EQ(SettingsFile(station), before);
}

TEST(AccountsJsonTest, HugeFieldsBadEscapesAndBadUtf8NeitherCrashNorTouchTheSettings) {
  StationProcess station;
  auto admin = LoggedIn(station, "admin", "secret");
  const std::string before = SettingsFile(station);
  const std::string huge(1 << 20, 'x');
  const std::string bodies[] = {
      "func=DeleteFiles&files=" + huge,
      "func=StartPresent&pfile=" + huge,
      "func=GetFileUploadProgress&dl_id=" + huge,
      "func=DelUser&User=" + huge,
      "func=MakeImg&Idx=" + std::string(1 << 20, '9'),
      "func=GoSlide&Idx=-99999999999999999999999",
      "func=" + huge,
      huge + "=" + huge,
      "func=GetCurrPresRec&%=%%",
      "func=GetCurrPresRec&x=%zz%4",
      "func%=GetCurrPresRec",
      "func=DelUser&User=%FF%FE%C3%28%ED%A0%80",
      "func=StartPresent&pfile=%C0%AE%C0%AE%2F%C0%AF",
      "func=GetFileUploadProgress&dl_id=%00%0D%0A",
  };
  for (const std::string& body : bodies) {
    const HttpReply reply = admin->Post("/json", body);
    EXPECT_EQ(reply.status, 200) << body.substr(0, 60);
    // Whatever the answer, it is valid UTF-8, whether JSON or a failure text.
    EXPECT_NO_THROW((void)nlohmann::json(reply.body).dump()) << body.substr(0, 60);
  }
  EXPECT_EQ(SettingsFile(station), before);
  EXPECT_EQ(Call(*admin, "GetConfig"), R"({"AllowWinAuth":false,"ServerPort":0})");

  // A name with bad UTF-8 is stored with replacement characters, and the list still parses as JSON.
  ASSERT_EQ(Call(*admin, "UpdateUser", {{"User", "b\xC3(\xFF"}, {"Password", "pw"}, {"isAdmin", "false"}}),
            "\"Ok\"");
  EXPECT_EQ(UserNames(*admin), (std::vector<std::string>{"admin", "b\xEF\xBF\xBD(\xEF\xBF\xBD"}));
}

TEST(AccountsJsonTest, LoginRenewsTheSessionAndTheLanguageCookieFollowsTheSession) {
  StationProcess station;
  HttpClient browser(station.port());
  const HttpReply first = browser.Get("/");
  EXPECT_NE(first.body.find("<title>Authorization</title>"), std::string::npos);
  EXPECT_NE(SetCookie(first, "lang").find("lang=eng"), std::string::npos);  // the session's language is new
  const std::string anonymous = browser.cookies.at("TEMBERLO_SESSION");
  EXPECT_TRUE(SetCookie(browser.Get("/"), "lang").empty());  // the cookie equals the session's language

  const HttpReply login = browser.Post("/", "func=authorize&user=admin&passw=secret");
  EXPECT_NE(login.body.find("<title>HOME</title>"), std::string::npos);
  EXPECT_FALSE(SetCookie(login, "TEMBERLO_SESSION").empty());
  EXPECT_NE(browser.cookies.at("TEMBERLO_SESSION"), anonymous);  // renewed at login
  EXPECT_EQ(Call(browser, "GetCurrPresRec"), kNoShow);
  HttpClient old_id(station.port());
  old_id.cookies["TEMBERLO_SESSION"] = anonymous;
  EXPECT_EQ(Call(old_id, "GetCurrPresRec"), "not Ok");

  // A language change sets the cookie, with an expiry a month ahead; once equal, it is not sent again.
  const HttpReply changed = browser.Post("/", "func=langchange&module=deu");
  const std::string cookie = SetCookie(changed, "lang");
  ASSERT_EQ(cookie.rfind("lang=deu; expires=", 0), 0u) << cookie;
  const auto expires = ParseImfDate(cookie.substr(cookie.find('=', 5) + 1));
  ASSERT_TRUE(expires.has_value()) << cookie;
  const double days = std::difftime(*expires, std::time(nullptr)) / 86400;
  EXPECT_GE(days, 27.9);
  EXPECT_LE(days, 31.1);
  EXPECT_EQ(browser.cookies.at("lang"), "deu");
  EXPECT_TRUE(SetCookie(browser.Get("/"), "lang").empty());
  EXPECT_TRUE(SetCookie(browser.Post("/json", "func=GetCurrPresRec"), "lang").empty());
  // A browser whose cookie says otherwise is told the session's language again.
  browser.cookies["lang"] = "rus";
  EXPECT_EQ(SetCookie(browser.Get("/"), "lang").rfind("lang=deu;", 0), 0u);

  // A second login in the same session changes nothing; a logout ends the login.
  EXPECT_NE(browser.Post("/", "func=authorize&user=nobody&passw=x").body.find("<title>HOME</title>"),
            std::string::npos);
  EXPECT_NE(browser.Post("/", "func=logout").body.find("<title>Authorization</title>"), std::string::npos);
  EXPECT_EQ(Call(browser, "GetCurrPresRec"), "not Ok");
  // A failed login shows the login page again.
  EXPECT_NE(browser.Post("/", "func=authorize&user=admin&passw=wrong").body.find("<title>Authorization</title>"),
            std::string::npos);
  EXPECT_EQ(Call(browser, "GetCurrPresRec"), "not Ok");
}

}  // namespace
}  // namespace temberlo::testing
