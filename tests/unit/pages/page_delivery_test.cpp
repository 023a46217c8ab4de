/*
 * Drives GivePage end to end with FakeAuth. A fixture keeps one Session across calls, so a series
 * of requests behaves like one visitor, and each test reads the rendered body for signs of the
 * chosen page, language, user name and scripts. The last test builds a TprocessingStream directly
 * around a page with fixed parts. It checks how <%name%> page variables are filled, and that the
 * result does not depend on how the template is split across writes.
 */
#include "pages/page_delivery.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "fake_auth.h"
#include "pages/processing_stream.h"

namespace temberlo {
namespace {

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Each Get builds a request for "/" on session_ with the fixture's context, so settings put on
// context_ apply to every later call.
class PageDeliveryTest : public ::testing::Test {
 protected:
  PageResult Get(FormFields fields, std::vector<std::pair<std::string, std::string>> cookies = {}) {
    RequestInfo request;
    request.path = "/";
    request.session = session_;
    request.fields = std::move(fields);
    request.cookies = std::move(cookies);
    // Reinstalled on every call, so a test that replaces session_ gets a check bound to the new
    // Session.
    context_.authenticate = testing::FakeAuth(session_);
    return GivePage(request, context_);
  }
  PageResult Login(const std::string& user, const std::string& password) {
    return Get({{"func", "authorize"}, {"user", user}, {"passw", password}});
  }

  std::shared_ptr<Session> session_ = std::make_shared<Session>("s1");
  PageContext context_{.server_version = "1.0.1.96"};
};

TEST_F(PageDeliveryTest, LoginShowsTheHomeSkeletonAndReportsTheLogin) {
  const auto login_page = Get({});
  EXPECT_FALSE(login_page.logged_in);
  EXPECT_TRUE(Contains(login_page.body, "<title>Authorization</title>"));
  EXPECT_TRUE(Contains(login_page.body, "<label for=\"user\">User:</label>"));
  EXPECT_TRUE(Contains(login_page.body, "<input type=\"submit\" value=\"Login\" />"));

  // On the request that logs in, the home page shows the menu, the user name, the home script and
  // the language list with English selected by default.
  const auto home = Login("alice", "pw");
  EXPECT_TRUE(home.logged_in);
  for (const char* part : {"<title>HOME</title>", "<span class=\"version\">v. 1.0.1.96</span>",
                           "<span class=\"menu-btn\" module=\"fileman\">File Manager</span>",
                           "<div class=\"uname\">alice</div>", "src=\"home.js\"></script>",
                           "<option value='eng' selected >English</option>\r\n"
                           "<option value='rus'>Russian</option>\r\n"
                           "<option value='deu'>German</option>\r\n"}) {
    EXPECT_TRUE(Contains(home.body, part)) << part;
  }
  // No page-variable or language placeholder may survive rendering, and without an update notice
  // address no external script is added.
  EXPECT_FALSE(Contains(home.body, "<%"));
  EXPECT_FALSE(Contains(home.body, "<?"));
  EXPECT_FALSE(Contains(home.body, "<script type=\"text/javascript\" src=\"http"));

  // logged_in reports a login made by this request, not the session state. A plain follow-up while
  // still logged in gives false, as does a login over an existing user. After logout, a wrong
  // password fails and the right one succeeds.
  EXPECT_FALSE(Get({}).logged_in);
  EXPECT_FALSE(Login("bob", "pw2").logged_in);  // ignored: alice is still logged in
  EXPECT_TRUE(Contains(Get({{"func", "logout"}}).body, "<title>Authorization</title>"));
  EXPECT_FALSE(Login("bob", "wrong").logged_in);
  EXPECT_TRUE(Login("bob", "pw2").logged_in);
}

// The language is taken from the session, then a "lang" cookie, then English, and the choice is
// written back to the session. An id with no table is stored as given but never echoed into the
// page. It leaves translated strings empty and selects no option.
TEST_F(PageDeliveryTest, LanguageComesFromSessionThenCookieThenEnglish) {
  struct Case {
    const char* label;
    const char* session_lang;
    std::vector<std::pair<std::string, std::string>> cookies;
    FormFields fields;
    const char* lang_after;
    const char* logout_text;
    const char* selected;  // the option marked selected, or null for none
  } const cases[] = {
      {"default", "", {}, {}, "eng", "Logout", "eng"},
      {"cookie", "", {{"lang", "rus"}}, {}, "rus", "\xd0\x92\xd1\x8b\xd1\x85\xd0\xbe\xd0\xb4", "rus"},
      {"session over cookie", "deu", {{"lang", "rus"}}, {}, "deu", "Logout", "deu"},
      {"change shows at once",
       "eng",
       {},
       {{"func", "langchange"}, {"module", "deu"}},
       "deu",
       "Logout",
       "deu"},
      {"empty change falls back to cookie",
       "deu",
       {{"lang", "rus"}},
       {{"func", "langchange"}},
       "rus",
       "\xd0\x92\xd1\x8b\xd1\x85\xd0\xbe\xd0\xb4",
       "rus"},
      {"unknown id gives empty strings", "", {{"lang", "x'><b>"}}, {}, "x'><b>", "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh session per case, already logged in; Get rebinds FakeAuth to it.
    session_ = std::make_shared<Session>("s");
    session_->Set("UserName", "bob");
    session_->Set("Password", "pw2");
    session_->Set("lang", c.session_lang);
    const auto page = Get(c.fields, c.cookies);
    EXPECT_EQ(session_->Get("lang"), c.lang_after);
    EXPECT_TRUE(Contains(page.body, std::string("class=\"ulogout\">") + c.logout_text + "</button>"));
    EXPECT_TRUE(Contains(page.body, "<title>HOME</title>"));  // titles are not translated
    for (const char* id : {"eng", "rus", "deu"}) {
      const bool selected = c.selected && std::string(c.selected) == id;
      // Only the chosen language's option carries "selected".
      EXPECT_EQ(Contains(page.body, std::string("<option value='") + id + "' selected >"), selected) << id;
    }
    EXPECT_FALSE(Contains(page.body, "x'><b>"));
  }
}

// FakeAuth admits any unlisted non-empty name with the password "pw", so each typed name logs in
// and its display can be checked. Markup characters and quotes become entities, and placeholder
// markers are escaped rather than expanded. Valid UTF-8 stays as it is, and an invalid byte is
// replaced.
TEST_F(PageDeliveryTest, UserNameIsShownAsText) {
  struct Case {
    const char* typed;  // the form octets
    const char* shown;
  } const cases[] = {
      {"<img src=x onerror=alert(1)>", "&lt;img src=x onerror=alert(1)&gt;"},
      {"a&b\"c'd", "a&amp;b&quot;c&#39;d"},
      {"<?logout?><%title%>", "&lt;?logout?&gt;&lt;%title%&gt;"},
      {"J\xc3\xbcrgen", "J\xc3\xbcrgen"},
      {"bad\xff", "bad\xef\xbf\xbd"},
  };
  for (const auto& c : cases) {
    session_ = std::make_shared<Session>("s");
    const auto page = Login(c.typed, "pw");
    ASSERT_TRUE(page.logged_in) << c.typed;
    EXPECT_TRUE(Contains(page.body, std::string("<div class=\"uname\">") + c.shown + "</div>")) << c.typed;
  }
}

// Without an update notice address no notice script is emitted. With one, the address becomes a
// script source with "&" and the double quote escaped for the attribute.
TEST_F(PageDeliveryTest, UpdateNoticeScriptOnlyWhenConfigured) {
  session_->Set("UserName", "bob");
  session_->Set("Password", "pw2");
  EXPECT_FALSE(Contains(Get({}).body, "fresh_v.js"));
  context_.update_notice_url = "https://updates.example.org/temberlo/fresh_v.js?a=1&b=\"";
  EXPECT_TRUE(Contains(Get({}).body,
                       "<script type=\"text/javascript\" "
                       "src=\"https://updates.example.org/temberlo/fresh_v.js?a=1&amp;b=&quot;\"></script>"));
}

// A page object with fixed parts, to see what the page-variable stream does with them.
class FixedPage final : public TBaseDispObject {
 public:
  // Holds a language key and a page variable, to see which of them gets expanded after insertion.
  std::string GetBody() const override { return "<?logout?>|<%title%>"; }
  std::string GetTitle() const override { return "T"; }
  std::string GetDocReady() const override { return "ready();"; }
};

// Page variables match by exact, case-sensitive name, and unknown names give nothing. The inserted
// body has its language key translated with the stream's language but keeps its own <%title%>, so
// inserted text is not scanned for page variables again.
TEST(ProcessingStreamTest, FillsPageVariablesByExactName) {
  RequestInfo request;
  request.session = std::make_shared<Session>("s");
  request.session->Set("lang", "deu");
  request.session->Set("UserName", "u");
  TprocessingStream stream(std::make_unique<FixedPage>(), "deu", request,
                           TPageSettings{.ServerVersion = "9.9", .UpdateNoticeUrl = ""});
  const std::string tmpl =
      "[<%title%>][<%Title%>][<%body%>][<%docready%>][<%user%>][<%server-version%>][<%nothing%>]"
      "[<%reqscripts%>][<%reqstyles%>]";
  // Written at every split, one stream per split, to see that each gives the same page.
  const std::string expected = "[T][][Logout|<%title%>][ready();][u][9.9][][][]";
  stream.Write(tmpl);
  EXPECT_EQ(stream.Output().Bytes(), expected);
  // Every cut position, both ends included, must give the same page as one write, so a placeholder
  // broken across a write boundary is completed by the next write.
  for (std::size_t cut = 0; cut <= tmpl.size(); ++cut) {
    TprocessingStream split(std::make_unique<FixedPage>(), "deu", request,
                            TPageSettings{.ServerVersion = "9.9"});
    split.Write(tmpl.substr(0, cut));
    split.Write(tmpl.substr(cut));
    ASSERT_EQ(split.Output().Bytes(), expected) << "cut at " << cut;
  }
  // Seek passes to the output, whose end equals the rendered length.
  EXPECT_EQ(stream.Seek(0, SeekOrigin::kEnd), static_cast<std::int64_t>(expected.size()));
}

}  // namespace
}  // namespace temberlo
