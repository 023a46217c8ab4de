// The slide show through the real server with the stand-in presentation application: two users and
// the administrator start, step, watch and stop shows through "/json", slide images are made with
// MakeImg and fetched from "/getslide" with its conditional answer, and bad names reach nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "deck_builder.h"
#include "remote_call.h"
#include "station_process.h"

namespace temberlo::testing {
namespace {

namespace fs = std::filesystem;
namespace decks = presenter::decks;

constexpr char kNoAnswer[] = "<HTML><BODY><B>200 OK</B></BODY></HTML>";
const ShowStatus kNoShow{.PresName = "none", .CurrUser = "", .SlideCount = 0, .CurrSlide = -1, .CurrClick = 0,
                         .ClickCount = 0};
constexpr char kUmlautDeck[] = "Pr\xC3\xA4sentation.final.odp";

std::string HttpDate(std::time_t when) {
  char text[64];
  std::tm parts{};
  ::gmtime_r(&when, &parts);
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
  return text;
}

std::time_t ModificationTime(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mtime;
}

class SlideShowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    admin_ = LoggedIn(station_, "admin", "secret");
    for (const char* name : {"alice", "bob"}) {
      ASSERT_EQ(Call(*admin_, "UpdateUser", {{"User", name}, {"Password", "pw"}, {"isAdmin", "false"}}), "\"Ok\"");
    }
    alice_ = LoggedIn(station_, "alice", "pw");
    bob_ = LoggedIn(station_, "bob", "pw");
    UploadDeck(*alice_, "talk.pptx", decks::ContractSlides());
    UploadDeck(*alice_, kUmlautDeck, {{.title = "Eins", .click_effects = 0}, {.title = "Zwei", .click_effects = 0}});
    UploadDeck(*bob_, "other.pptx", {{.title = "Bob's", .click_effects = 1}, {.title = "", .click_effects = 0}});
    ASSERT_EQ(alice_->PostMultipart("/upload_file", MultipartBody({{"dl_id", "1"}}, "notes.txt", "plain text")).body,
              "Ok");
  }

  void UploadDeck(HttpClient& client, const std::string& name, const std::vector<decks::SlideSpec>& slides) {
    const fs::path path = fs::path(station_.data_dir()) / ("deck-source" + fs::path(name).extension().string());
    if (path.extension() == ".odp") {
      decks::WriteOdp(path, slides);
    } else {
      decks::WritePptx(path, slides);
    }
    const std::string bytes = ReadFile(path);
    fs::remove(path);
    ASSERT_EQ(client.PostMultipart("/upload_file", MultipartBody({{"dl_id", "1"}}, name, bytes)).body, "Ok") << name;
  }

  std::string Image(const std::string& user, const std::string& folder, int slide) const {
    return station_.data_dir() + "/" + user + "/" + folder + "/slide" + std::to_string(slide) + ".png";
  }

  StationProcess station_;
  std::unique_ptr<HttpClient> admin_, alice_, bob_;
};

ShowStatus At(int slide, int click, int clicks, const std::string& owner = "") {
  return {.PresName = "talk.pptx", .CurrUser = owner, .SlideCount = 3, .CurrSlide = slide, .CurrClick = click,
          .ClickCount = clicks};
}

TEST_F(SlideShowTest, TheOwnerStepsTheShowOthersWatchAndTheOwnerOrAnAdministratorStopsIt) {
  // Without a show: the status says so, stepping does nothing, stopping and exporting refuse.
  for (const char* func : {"GetCurrPresRec", "GetCurrPresRecEx", "Next", "SkipAnimation"}) {
    EXPECT_EQ(Status(*alice_, func), kNoShow) << func;
  }
  EXPECT_EQ(Status(*alice_, "GoSlide", {{"Idx", "2"}}), kNoShow);
  EXPECT_EQ(Call(*alice_, "StopPresent"), "\"not Ok\"");
  EXPECT_EQ(Call(*alice_, "MakeImg", {{"Idx", "1"}}), "\"not Ok\"");

  ASSERT_EQ(Call(*alice_, "StartPresent", {{"pfile", "talk.pptx"}}), "\"Ok\"");
  EXPECT_TRUE(fs::is_directory(station_.data_dir() + "/alice/talk_pptx.slides"));
  EXPECT_EQ(Status(*bob_, "GetCurrPresRec"), At(1, 0, 0));
  EXPECT_EQ(Status(*bob_, "GetCurrPresRecEx"), At(1, 0, 0, "alice"));

  // Someone who logged in as ALICE is not the owner: the owner's name compares exactly.
  auto shouting_alice = LoggedIn(station_, "ALICE", "pw");
  struct Step {
    HttpClient* who;
    std::string func;
    Fields fields;
    ShowStatus after;
  };
  const Step steps[] = {
      {.who = alice_.get(), .func = "Next", .fields = {}, .after = At(2, 0, 2)},
      {.who = bob_.get(), .func = "Next", .fields = {}, .after = At(2, 0, 2)},
      {.who = shouting_alice.get(), .func = "Next", .fields = {}, .after = At(2, 0, 2)},
      {.who = admin_.get(), .func = "GoSlide", .fields = {{"Idx", "3"}}, .after = At(2, 0, 2)},
      {.who = alice_.get(), .func = "next", .fields = {}, .after = At(2, 1, 2)},
      {.who = bob_.get(), .func = "SkipAnimation", .fields = {}, .after = At(2, 1, 2)},
      {.who = alice_.get(), .func = "SkipAnimation", .fields = {}, .after = At(2, 2, 2)},
      {.who = alice_.get(), .func = "NEXT", .fields = {}, .after = At(3, 0, 1)},
      {.who = alice_.get(), .func = "Next", .fields = {}, .after = At(3, 1, 1)},
      {.who = alice_.get(), .func = "Next", .fields = {}, .after = At(3, 1, 1)},  // the end: it stays
      {.who = alice_.get(), .func = "GoSlide", .fields = {{"idx", "2"}}, .after = At(2, 0, 2)},
      {.who = alice_.get(), .func = "GoSlide", .fields = {{"Idx", "1abc"}}, .after = At(1, 0, 0)},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(Status(*step.who, step.func, step.fields), step.after) << step.func;
  }
  // A slide outside the show fails with the application's text, and the show stays where it was.
  for (const char* idx : {"0", "4", "-1", "99999999999"}) {
    const std::string answer = Call(*alice_, "GoSlide", {{"Idx", idx}});
    EXPECT_NE(answer.front(), '{') << idx << ": " << answer;
  }
  EXPECT_EQ(Status(*alice_, "GetCurrPresRec"), At(1, 0, 0));

  EXPECT_EQ(Call(*bob_, "StopPresent"), "\"not Ok\"");
  EXPECT_EQ(Call(*shouting_alice, "StopPresent"), "\"not Ok\"");
  EXPECT_EQ(Status(*bob_, "GetCurrPresRec"), At(1, 0, 0));
  EXPECT_EQ(Call(*admin_, "StopPresent"), "\"Ok\"");
  EXPECT_EQ(Status(*alice_), kNoShow);

  // The owner may stop a show without being an administrator.
  ASSERT_EQ(Call(*alice_, "StartPresent", {{"pfile", "talk.pptx"}}), "\"Ok\"");
  EXPECT_EQ(Call(*alice_, "StopPresent"), "\"Ok\"");
  EXPECT_EQ(Status(*bob_), kNoShow);
}

TEST_F(SlideShowTest, AnotherUserTakesTheShowOverAndBadNamesStartNothing) {
  ASSERT_EQ(Call(*alice_, "StartPresent", {{"pfile", "talk.pptx"}}), "\"Ok\"");
  ASSERT_EQ(Call(*bob_, "StartPresent", {{"pfile", "OTHER.PPTX"}}), "\"Ok\"");  // names in any case
  const ShowStatus bobs{.PresName = "other.pptx", .CurrUser = "bob", .SlideCount = 2, .CurrSlide = 1,
                        .CurrClick = 0, .ClickCount = 1};
  EXPECT_EQ(Status(*alice_), bobs);
  EXPECT_EQ(Status(*alice_, "Next"), (ShowStatus{bobs.PresName, "", 2, 1, 0, 1}));
  EXPECT_EQ(Status(*bob_, "Next"), (ShowStatus{bobs.PresName, "", 2, 1, 1, 1}));
  EXPECT_EQ(Call(*alice_, "StopPresent"), "\"not Ok\"");

  // Names that would leave the caller's folder are refused before anything happens.
  for (const char* name : {"", ".", "..", "../alice/talk.pptx", "..\\alice\\talk.pptx", "alice/talk.pptx",
                           "C:talk.pptx", "/etc/passwd"}) {
    EXPECT_EQ(Call(*bob_, "StartPresent", {{"pfile", name}}), "\"not Ok\"") << name;
  }
  EXPECT_EQ(Status(*alice_).CurrUser, "bob");
  EXPECT_EQ(Status(*alice_).CurrClick, 1);

  // A file that is missing or no presentation is answered with a text that says so; the caller has
  // become the owner all the same, and stopping brings the station back to no show.
  for (const char* name : {"missing.pptx", "notes.txt"}) {
    const std::string answer = Call(*alice_, "StartPresent", {{"pfile", name}});
    EXPECT_NE(answer.find(name), std::string::npos) << answer;
    EXPECT_NE(answer, "\"Ok\"");
    EXPECT_EQ(Call(*bob_, "StopPresent"), "\"not Ok\"");
    EXPECT_EQ(Call(*alice_, "StopPresent"), "\"Ok\"");
    EXPECT_EQ(Status(*bob_), kNoShow);
  }
}

TEST_F(SlideShowTest, SlideImagesAreMadeByTheOwnerAndServedToEveryLoggedInSession) {
  ASSERT_EQ(Call(*alice_, "StartPresent", {{"pfile", "talk.pptx"}}), "\"Ok\"");
  EXPECT_EQ(Call(*bob_, "MakeImg", {{"Idx", "1"}}), "\"not Ok\"");  // not the owner, no image yet
  EXPECT_EQ(Call(*alice_, "MakeImg", {{"Idx", "1"}}), "\"Ok\"");
  const std::string image = Image("alice", "talk_pptx.slides", 1);
  ASSERT_TRUE(fs::exists(image));
  EXPECT_EQ(ReadFile(image).substr(0, 8), "\x89PNG\r\n\x1A\n");
  EXPECT_EQ(Call(*bob_, "MakeImg", {{"Idx", "1"}}), "\"Ok\"");  // current: served as it is
  EXPECT_NE(Call(*alice_, "MakeImg", {{"Idx", "9"}}).front(), '"');  // the application's failure text

  // bob fetches alice's image. The Date is the file's time; no Last-Modified, no language cookie.
  bob_->cookies.erase("lang");
  const HttpReply slide = bob_->Get("/getslide?file=talk.pptx&idx=1");
  EXPECT_EQ(slide.status, 200);
  EXPECT_EQ(slide.Header("Content-Type"), "image/png");
  EXPECT_TRUE(slide.body == ReadFile(image));
  // The file's time, possibly at the two-second resolution that file times are compared at.
  const std::time_t stamp = ModificationTime(image);
  const std::time_t written = slide.Header("Date") == HttpDate(stamp) ? stamp : stamp - stamp % 2;
  EXPECT_EQ(slide.Header("Date"), HttpDate(written));
  EXPECT_TRUE(slide.Header("Last-Modified").empty());
  EXPECT_TRUE(slide.Headers("Set-Cookie").empty());
  EXPECT_EQ(bob_->Get("/getslide?file=TALK.PPTX&idx=1").body, slide.body);  // names in any case

  // Within 2 seconds of the file's time the answer is 304 without a body.
  struct Conditional {
    std::string since;
    int status;
  };
  const Conditional conditionals[] = {
      {.since = HttpDate(written), .status = 304},     {.since = HttpDate(written + 1), .status = 304},
      {.since = HttpDate(written - 1), .status = 304}, {.since = HttpDate(written + 3), .status = 200},
      {.since = HttpDate(written - 3), .status = 200}, {.since = "not a date", .status = 200},
  };
  for (const Conditional& c : conditionals) {
    const HttpReply reply = bob_->Get("/getslide?file=talk.pptx&idx=1", {{"If-Modified-Since", c.since}});
    EXPECT_EQ(reply.status, c.status) << c.since;
    EXPECT_EQ(reply.body.empty(), c.status == 304) << c.since;
  }

  // Everything else gets status 200 and no content of ours, and the language cookie step runs.
  const std::string refused[] = {
      "file=talk.pptx&idx=2",  // not exported yet
      "file=talk.pptx&idx=-1",
      "file=talk.pptx&idx=1x",
      "file=talk.pptx&idx=",
      "file=talk.pptx",
      "file=talk.pptx&idx=1%2F..%2F..%2Fslide1",
      "file=..%2Falice%2Ftalk.pptx&idx=1",
      "file=..%5Ctalk.pptx&idx=1",
      "file=talk_pptx.slides%2F..&idx=1",
      "file=%2E%2E&idx=1",
      "file=C%3Atalk.pptx&idx=1",
      "file=talk.pptx%00&idx=1",
      "file=&idx=1",
      "file=%C3%28&idx=1",
  };
  for (const std::string& query : refused) {
    const HttpReply reply = bob_->Get("/getslide?" + query);
    EXPECT_EQ(reply.status, 200) << query;
    EXPECT_EQ(reply.body, kNoAnswer) << query;
  }
  bob_->cookies.erase("lang");
  EXPECT_EQ(bob_->Get("/getslide?file=talk.pptx&idx=7").Header("Set-Cookie").rfind("lang=eng;", 0), 0u);
  HttpClient stranger(station_.port());
  EXPECT_EQ(stranger.Get("/getslide?file=talk.pptx&idx=1").body, kNoAnswer);

  // A name in UTF-8 with dots finds its image folder.
  ASSERT_EQ(Call(*alice_, "StartPresent", {{"pfile", kUmlautDeck}}), "\"Ok\"");
  EXPECT_EQ(Call(*alice_, "MakeImg", {{"Idx", "2"}}), "\"Ok\"");
  EXPECT_TRUE(fs::exists(Image("alice", "Pr\xC3\xA4sentation_final_odp.slides", 2)));
  const HttpReply umlaut = bob_->Get("/getslide?file=" + UrlEncode(kUmlautDeck) + "&idx=2");
  EXPECT_EQ(umlaut.Header("Content-Type"), "image/png");
  EXPECT_EQ(umlaut.body.substr(0, 4), "\x89PNG");
}

}  // namespace
}  // namespace temberlo::testing
