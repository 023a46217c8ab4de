// A whole slide show through the real server with LibreOffice Impress: a user uploads a deck, starts
// it, steps through its clicks and slides, jumps, skips an animation, has the slides exported and
// fetches one, and stops the show, all through "/json" and "/getslide".
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "deck_builder.h"
#include "remote_call.h"
#include "station_process.h"

namespace temberlo::testing {
namespace {

namespace fs = std::filesystem;
namespace decks = presenter::decks;

ShowStatus At(int slide, int click, int clicks, const std::string& owner = "") {
  return {.PresName = "talk.pptx",
          .CurrUser = owner,
          .SlideCount = 3,
          .CurrSlide = slide,
          .CurrClick = click,
          .ClickCount = clicks};
}

TEST(ImpressHttp, AWholeShowThroughJson) {
  StationProcess station("", "secret", {"--presenter", "impress"});
  auto admin = LoggedIn(station, "admin", "secret");
  ASSERT_EQ(Call(*admin, "UpdateUser", {{"User", "alice"}, {"Password", "pw"}, {"isAdmin", "false"}}),
            "\"Ok\"");
  auto alice = LoggedIn(station, "alice", "pw");
  const fs::path source = fs::path(station.data_dir()) / "source.pptx";
  decks::WritePptx(source, decks::ContractSlides());
  ASSERT_EQ(
      alice->PostMultipart("/upload_file", MultipartBody({{"dl_id", "1"}}, "talk.pptx", ReadFile(source)))
          .body,
      "Ok");
  fs::remove(source);

  // A file that is no presentation is refused with a text that names it, and nothing hangs.
  ASSERT_EQ(
      alice->PostMultipart("/upload_file", MultipartBody({{"dl_id", "2"}}, "notes.txt", "plain text")).body,
      "Ok");
  const std::string refused = Call(*alice, "StartPresent", {{"pfile", "notes.txt"}});
  EXPECT_NE(refused.find("notes.txt"), std::string::npos) << refused;

  ASSERT_EQ(Call(*alice, "StartPresent", {{"pfile", "talk.pptx"}}), "\"Ok\"");
  EXPECT_EQ(Status(*admin), At(1, 0, 0, "alice"));
  struct Step {
    std::string func;
    Fields fields;
    ShowStatus after;
  };
  const Step steps[] = {
      {.func = "Next", .fields = {}, .after = At(2, 0, 2)},
      {.func = "Next", .fields = {}, .after = At(2, 1, 2)},
      {.func = "SkipAnimation", .fields = {}, .after = At(2, 2, 2)},
      {.func = "Next", .fields = {}, .after = At(3, 0, 1)},
      {.func = "Next", .fields = {}, .after = At(3, 1, 1)},
      {.func = "Next", .fields = {}, .after = At(3, 1, 1)},
      {.func = "GoSlide", .fields = {{"Idx", "2"}}, .after = At(2, 0, 2)},
      {.func = "Next", .fields = {}, .after = At(2, 1, 2)},
  };
  for (const Step& step : steps) EXPECT_EQ(Status(*alice, step.func, step.fields), step.after) << step.func;
  const std::string outside = Call(*alice, "GoSlide", {{"Idx", "4"}});
  EXPECT_NE(outside.find("Slide 4"), std::string::npos) << outside;
  EXPECT_EQ(Status(*alice, "GetCurrPresRec"), At(2, 1, 2));

  // Thumbnails while the show runs: every slide once, then the image the browser fetches.
  for (int slide = 1; slide <= 3; ++slide) {
    EXPECT_EQ(Call(*alice, "MakeImg", {{"Idx", std::to_string(slide)}}), "\"Ok\"") << slide;
    const std::string image =
        station.data_dir() + "/alice/talk_pptx.slides/slide" + std::to_string(slide) + ".png";
    EXPECT_EQ(ReadFile(image).substr(0, 8), "\x89PNG\r\n\x1A\n") << image;
  }
  const HttpReply slide = admin->Get("/getslide?file=talk.pptx&idx=2");
  EXPECT_EQ(slide.status, 200);
  EXPECT_EQ(slide.Header("Content-Type"), "image/png");
  EXPECT_EQ(Status(*alice, "GetCurrPresRec"), At(2, 1, 2)) << "exports must not move the show";

  EXPECT_EQ(Call(*alice, "StopPresent"), "\"Ok\"");
  EXPECT_EQ(Status(*alice).PresName, "none");
  // A second show after the office was quit starts it again.
  ASSERT_EQ(Call(*alice, "StartPresent", {{"pfile", "talk.pptx"}}), "\"Ok\"");
  EXPECT_EQ(Status(*alice, "GoSlide", {{"Idx", "3"}}), At(3, 0, 1));
  EXPECT_EQ(station.Stop(), 0) << "the station ends its office and exits cleanly";
}

}  // namespace
}  // namespace temberlo::testing
