/*
 * Checks the page dispatcher against a table of cases. Each case seeds a fresh Session, attaches
 * the case's form fields and a FakeAuth check that reads and writes that same Session, and asks
 * TBaseDispathcer::GetDispObj for a page object. The test then compares the page title and five
 * session keys with the case's expected values. A second test checks the script and style tags
 * each page object reports, how added scripts and styles are appended, and two parts of the login
 * page.
 */
#include "pages/dispatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "fake_auth.h"

namespace temberlo {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// One request: the session values it starts from, the posted fields, the title of the page that
// must be picked and the session that must be left behind.
struct DispatchCase {
  const char* label = "";
  Pairs session = {};  // values before the request
  FormFields fields = {};
  const char* title = "";  // the page chosen
  Pairs expected = {};     // session values after the request; keys not listed must be empty
};

// FakeAuth only reads the Session, so the login case reaching HOME shows that "user" and "passw"
// are stored before the check runs. The failed login then shows the user name is cleared but the
// password kept. A login while someone is logged in changes nothing. Language changes carry the id
// in the "module" field. Unknown modules are stored unchanged. A session seeded with "isAdmin"
// "true" still ends "false", because FakeAuth rewrites it on each call. A module switch or
// language change while logged out leaves the session as it was.
const DispatchCase kCases[] = {
    {.label = "new session shows the login page",
     .title = "Authorization",
     .expected = {{"isAdmin", "false"}}},
    {.label = "login",
     .fields = {{"func", "authorize"}, {"user", "alice"}, {"passw", "pw"}},
     .title = "HOME",
     .expected = {{"UserName", "alice"}, {"Password", "pw"}, {"isAdmin", "true"}}},
    {.label = "failed login keeps the password only",
     .fields = {{"func", "authorize"}, {"user", "alice"}, {"passw", "bad"}},
     .title = "Authorization",
     .expected = {{"Password", "bad"}, {"isAdmin", "false"}}},
    {.label = "login over a logged-in user is ignored",
     .session = {{"UserName", "bob"}, {"Password", "pw2"}},
     .fields = {{"func", "authorize"}, {"user", "alice"}, {"passw", "pw"}},
     .title = "HOME",
     .expected = {{"UserName", "bob"}, {"Password", "pw2"}, {"isAdmin", "false"}}},
    {.label = "login after a failed one replaces the kept password",
     .session = {{"Password", "bad"}},
     .fields = {{"func", "authorize"}, {"user", "bob"}, {"passw", "pw2"}},
     .title = "HOME",
     .expected = {{"UserName", "bob"}, {"Password", "pw2"}, {"isAdmin", "false"}}},
    {.label = "logout",
     .session = {{"UserName", "alice"}, {"Password", "pw"}, {"module", "present"}, {"lang", "rus"}},
     .fields = {{"func", "logout"}},
     .title = "Authorization",
     .expected = {{"module", "present"}, {"lang", "rus"}, {"isAdmin", "false"}}},
    {.label = "func values are case-sensitive",
     .session = {{"UserName", "alice"}, {"Password", "pw"}},
     .fields = {{"func", "Logout"}, {"module", "fileman"}},
     .title = "HOME",
     .expected = {{"UserName", "alice"}, {"Password", "pw"}, {"isAdmin", "true"}}},
    {.label = "stored module is shown",
     .session = {{"UserName", "bob"}, {"Password", "pw2"}, {"module", "fileman"}},
     .title = "File Manager",
     .expected = {{"UserName", "bob"}, {"Password", "pw2"}, {"module", "fileman"}, {"isAdmin", "false"}}},
    {.label = "module switch",
     .session = {{"UserName", "bob"}, {"Password", "pw2"}, {"module", "fileman"}},
     .fields = {{"func", "module_switch"}, {"module", "present"}},
     .title = "Present",
     .expected = {{"UserName", "bob"}, {"Password", "pw2"}, {"module", "present"}, {"isAdmin", "false"}}},
    {.label = "settings for an administrator",
     .session = {{"UserName", "alice"}, {"Password", "pw"}},
     .fields = {{"func", "module_switch"}, {"module", "settings"}},
     .title = "Settings",
     .expected = {{"UserName", "alice"}, {"Password", "pw"}, {"module", "settings"}, {"isAdmin", "true"}}},
    {.label = "settings stored but home shown without rights",
     .session = {{"UserName", "bob"}, {"Password", "pw2"}},
     .fields = {{"func", "module_switch"}, {"module", "settings"}},
     .title = "HOME",
     .expected = {{"UserName", "bob"}, {"Password", "pw2"}, {"module", "settings"}, {"isAdmin", "false"}}},
    {.label = "operating-system logon gets no settings",
     .session = {{"UserName", "carol"}, {"Password", "os"}, {"module", "settings"}, {"isAdmin", "true"}},
     .title = "HOME",
     .expected = {{"UserName", "carol"}, {"Password", "os"}, {"module", "settings"}, {"isAdmin", "false"}}},
    {.label = "unknown module shows home",
     .session = {{"UserName", "bob"}, {"Password", "pw2"}},
     .fields = {{"func", "module_switch"}, {"module", "<script>x</script>"}},
     .title = "HOME",
     .expected =
         {{"UserName", "bob"}, {"Password", "pw2"}, {"module", "<script>x</script>"}, {"isAdmin", "false"}}},
    {.label = "language change",
     .session = {{"UserName", "bob"}, {"Password", "pw2"}, {"lang", "eng"}, {"module", "present"}},
     .fields = {{"func", "langchange"}, {"module", "deu"}},
     .title = "Present",
     .expected = {{"UserName", "bob"},
                  {"Password", "pw2"},
                  {"lang", "deu"},
                  {"module", "present"},
                  {"isAdmin", "false"}}},
    {.label = "empty language change removes the language",
     .session = {{"UserName", "bob"}, {"Password", "pw2"}, {"lang", "rus"}},
     .fields = {{"func", "langchange"}},
     .title = "HOME",
     .expected = {{"UserName", "bob"}, {"Password", "pw2"}, {"isAdmin", "false"}}},
    {.label = "module switch while logged out does nothing",
     .session = {{"module", "present"}},
     .fields = {{"func", "module_switch"}, {"module", "fileman"}},
     .title = "Authorization",
     .expected = {{"module", "present"}, {"isAdmin", "false"}}},
    {.label = "language change while logged out does nothing",
     .session = {{"lang", "eng"}},
     .fields = {{"func", "langchange"}, {"module", "rus"}},
     .title = "Authorization",
     .expected = {{"lang", "eng"}, {"isAdmin", "false"}}},
};

// Only these five keys are compared, so other keys written into the session are not checked.
TEST(DispatcherTest, DecidesPageAndSessionFromRequestAndSession) {
  const char* const kKeys[] = {"UserName", "Password", "module", "lang", "isAdmin"};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    RequestInfo request;
    request.session = std::make_shared<Session>("s");
    // Seeded through Set before the fields are attached, so the dispatcher treats these values as
    // the state left by an earlier request.
    for (const auto& [key, value] : c.session) request.session->Set(key, value);
    request.fields = c.fields;
    // FakeAuth captures the same Session pointer as the request, so it sees whatever was written
    // before it is called.
    auto auth = std::make_shared<const std::function<bool()>>(testing::FakeAuth(request.session));

    // Session changes land in request.session, which is read back below.
    const auto page = TBaseDispathcer::GetDispObj(DispatcherClass(request, auth));

    // An ASSERT failure ends the whole test, since the title call would dereference null.
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetTitle(), c.title);
    for (const char* key : kKeys) {
      std::string expected;
      // The loop does not break, so a key listed twice would take its last value; an unlisted key
      // is expected to read as empty.
      for (const auto& [k, v] : c.expected) {
        if (k == key) expected = v;
      }
      EXPECT_EQ(request.session->Get(key), expected) << "session key " << key;
    }
  }
}

TEST(DispatcherTest, PageObjectsNameTheirScripts) {
  // A page object paired with the exact script block it reports before anything is added.
  struct Case {
    std::unique_ptr<TBaseDispObject> page;
    const char* scripts;
  };
  Case cases[] = {
      {std::make_unique<TAuthPage>(), ""},
      {std::make_unique<THomePage>(), "<script type=\"text/javascript\" src=\"home.js\"></script>\r\n"},
      {std::make_unique<TFileMan>(), "<script type=\"text/javascript\" src=\"fileman.js\"></script>\r\n"},
      {std::make_unique<TPresentPage>(), "<script type=\"text/javascript\" src=\"present.js\"></script>\r\n"},
      {std::make_unique<TSettingsPage>(),
       "<script type=\"text/javascript\" src=\"settings.js\"></script>\r\n"},
  };
  // No page object reports a style of its own.
  for (auto& c : cases) {
    EXPECT_EQ(c.page->GetReqScripts(), c.scripts);
    EXPECT_EQ(c.page->GetReqStyles(), "");
  }
  // Added scripts follow the page's own script, and styles keep the order they were added in, each
  // tag ending with CR LF.
  THomePage home;
  home.AddRqScript("a.js");
  home.AddRqStyles("x.css");
  home.AddRqStyles("y.css");
  EXPECT_EQ(home.GetReqScripts(),
            "<script type=\"text/javascript\" src=\"home.js\"></script>\r\n"
            "<script type=\"text/javascript\" src=\"a.js\"></script>\r\n");
  EXPECT_EQ(home.GetReqStyles(),
            "<link rel=\"stylesheet\" type=\"text/css\" href=\"x.css\" />\r\n"
            "<link rel=\"stylesheet\" type=\"text/css\" href=\"y.css\" />\r\n");
  EXPECT_EQ(TAuthPage().GetDocReady(), "");
  // The login form's password field uses the name "passw", the same field the dispatch cases post
  // for a login.
  EXPECT_NE(TAuthPage().GetBody().find("name=\"passw\""), std::string::npos);
}

}  // namespace
}  // namespace temberlo
