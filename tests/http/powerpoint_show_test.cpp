// A slide show of the Windows program through PowerPoint automation: the remote operations reach the
// application over COM on the main thread's apartment. Runs only where the Windows program is tested
// with a PowerPoint stand-in registered (TEMBERLO_TEST_POWERPOINT set, see tests/windows).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "deck_builder.h"
#include "remote_call.h"
#include "station_process.h"

namespace temberlo::testing {
namespace {

namespace fs = std::filesystem;

ShowStatus At(int slide, int click, int clicks, const std::string& owner = "") {
  return {.PresName = "talk.pptx",
          .CurrUser = owner,
          .SlideCount = 3,
          .CurrSlide = slide,
          .CurrClick = click,
          .ClickCount = clicks};
}

TEST(PowerPointShowTest, AShowRunsThroughAutomationFromStartToStop) {
  if (std::getenv("TEMBERLO_TEST_POWERPOINT") == nullptr) {
    GTEST_SKIP() << "needs the Windows program with a PowerPoint stand-in registered";
  }
  // "auto" takes PowerPoint where it is registered.
  StationProcess station("", "secret", {"--presenter", "auto"});
  auto admin = LoggedIn(station, "admin", "secret");
  const fs::path source = fs::path(station.data_dir()) / "deck-source.pptx";
  presenter::decks::WritePptx(source, presenter::decks::ContractSlides());
  const std::string bytes = ReadFile(source);
  fs::remove(source);
  ASSERT_EQ(admin->PostMultipart("/upload_file", MultipartBody({{"dl_id", "1"}}, "talk.pptx", bytes)).body,
            "Ok");

  ASSERT_EQ(Call(*admin, "StartPresent", {{"pfile", "talk.pptx"}}), "\"Ok\"");
  EXPECT_EQ(Status(*admin, "GetCurrPresRecEx"), At(1, 0, 0, "admin"));
  EXPECT_EQ(Status(*admin, "Next"), At(2, 0, 2));
  EXPECT_EQ(Status(*admin, "SkipAnimation"), At(2, 2, 2));
  EXPECT_EQ(Status(*admin, "GoSlide", {{"Idx", "3"}}), At(3, 0, 1));
  // The application's own message comes back across the process boundary.
  const std::string refused = Call(*admin, "GoSlide", {{"Idx", "9"}});
  EXPECT_NE(refused.find("out of range"), std::string::npos) << refused;

  EXPECT_EQ(Call(*admin, "MakeImg", {{"Idx", "2"}}), "\"Ok\"");
  const HttpReply image = admin->Get("/getslide?file=talk.pptx&idx=2");
  EXPECT_EQ(image.Header("Content-Type"), "image/png");
  EXPECT_EQ(image.body.substr(0, 4), "\x89PNG");

  EXPECT_EQ(Call(*admin, "StopPresent"), "\"Ok\"");
  EXPECT_EQ(Status(*admin, "GetCurrPresRec").PresName, "none");
  EXPECT_EQ(station.Stop(), 0);
}

}  // namespace
}  // namespace temberlo::testing
