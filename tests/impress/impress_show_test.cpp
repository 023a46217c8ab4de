// What only a real office shows: the picture on the screen, a show ended with Esc on the server, an
// office that crashes or hangs, and files it must refuse.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "deck_builder.h"
#include "impress_test_support.h"
#include "virtual_screen.h"

namespace temberlo::presenter::impress::testing {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr temberlo::testing::Rgb kBackground{.red = 0x1f, .green = 0x6f, .blue = 0xb4};

// The contract deck as .odp whose slides have a solid background of kBackground.
void WriteColouredOdp(const std::filesystem::path& path) {
  std::vector<decks::ZipEntry> entries = decks::OdfEntries(decks::ContractSlides());
  for (decks::ZipEntry& entry : entries) {
    if (entry.name != "content.xml") continue;
    const std::string style =
        R"(<office:automatic-styles><style:style style:name="dp1" style:family="drawing-page">)"
        R"(<style:drawing-page-properties draw:fill="solid" draw:fill-color="#1f6fb4")"
        R"( presentation:background-visible="true"/></style:style></office:automatic-styles>)";
    std::string& xml = entry.content;
    xml.replace(xml.find("<office:body>"), 0, style);
    for (std::size_t at = xml.find("<draw:page "); at != std::string::npos;
         at = xml.find("<draw:page ", at + 1)) {
      xml.insert(at + 11, R"(draw:style-name="dp1" )");
    }
  }
  decks::WriteZip(path, entries, /*store_first=*/true);
}

bool Near(temberlo::testing::Rgb a, temberlo::testing::Rgb b) {
  return std::abs(a.red - b.red) <= 8 && std::abs(a.green - b.green) <= 8 && std::abs(a.blue - b.blue) <= 8;
}

// The share of the pixels near the picture's edges (4 to 12 pixels in: the show may leave a line or two
// at the very edge where the slide's size is rounded) that have `colour`.
double BorderShare(const temberlo::testing::ScreenPicture& picture, temberlo::testing::Rgb colour) {
  std::size_t total = 0, matching = 0;
  for (int y = 4; y < picture.height - 4; ++y) {
    for (int x = 4; x < picture.width - 4; ++x) {
      if (y >= 12 && y < picture.height - 12 && x >= 12 && x < picture.width - 12) continue;
      ++total;
      if (Near(picture.At(x, y), colour)) ++matching;
    }
  }
  return total == 0 ? 0 : static_cast<double>(matching) / static_cast<double>(total);
}

// The fields of /proc/PID/stat after the process's name: state, parent, ...; empty when it is gone.
std::string StatFields(pid_t process) {
  std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return "";
  const std::size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? "" : line.substr(close + 2);
}

// Whether `process` runs (a zombie that nobody has reaped yet does not).
bool Alive(pid_t process) {
  const std::string fields = StatFields(process);
  return !fields.empty() && fields[0] != 'Z' && fields[0] != 'X';
}

// The office's own process (soffice.bin), the launcher's child.
pid_t OfficeChild(pid_t launcher) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::istringstream fields(StatFields(std::stoi(name)));
    char state = 0;
    pid_t parent = 0;
    if (fields >> state >> parent && parent == launcher && state != 'Z') return std::stoi(name);
  }
  return 0;
}

// Runs `call`, which must fail with a message containing `expected`.
template <typename Call>
void ExpectFailureMentioning(Call call, const std::string& expected) {
  try {
    call();
    ADD_FAILURE() << "no failure; expected one mentioning \"" << expected << "\"";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find(expected), std::string::npos) << error.what();
  }
}

class ImpressShow : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test starts with the keyboard where a fresh screen has it, whatever the last one did.
    temberlo::testing::ResetKeyboardFocus();
    folder_ = std::filesystem::path(::testing::TempDir()) /
              ("impress-show-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    deck_ = folder_ / "talk.odp";
    WriteColouredOdp(deck_);
  }

  void TearDown() override {
    view_.reset();
    if (app_) {
      try {
        app_->Quit();
      } catch (const std::exception&) {
        // The test may have ended the office itself.
      }
    }
    app_.reset();
    factory_.reset();
    EXPECT_EQ(ChildProcesses(), std::vector<pid_t>()) << "the office left processes behind";
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  void StartShow() {
    if (!factory_) factory_ = MakeTestFactory(options_);
    app_ = factory_->Create();
    app_->SetVisible(true);
    app_->OpenPresentation(deck_.string(), false, false, true);
    app_->ActivePresentation()->RunSlideShow();
    view_ = app_->ActivePresentation()->SlideShowWindowView();
  }

  ImpressOptions options_ = TestOptions();
  std::filesystem::path folder_;
  std::filesystem::path deck_;
  std::unique_ptr<ImpressAppFactory> factory_;
  std::unique_ptr<PresentationApp> app_;
  std::unique_ptr<SlideShowView> view_;
};

TEST_F(ImpressShow, TheSlideFillsTheScreen) {
  if (!temberlo::testing::CaptureScreen())
    GTEST_SKIP() << "no frame buffer to look at (TEMBERLO_TEST_SCREEN)";
  StartShow();
  view_->GotoSlide(2);
  view_->GotoClick(-2);
  // The picture follows the engine's events by a frame or two.
  std::optional<temberlo::testing::ScreenPicture> picture;
  const auto deadline = Clock::now() + milliseconds(5000);
  do {
    std::this_thread::sleep_for(milliseconds(100));
    picture = temberlo::testing::CaptureScreen();
  } while (picture && BorderShare(*picture, kBackground) < 0.99 && Clock::now() < deadline);
  ASSERT_TRUE(picture);
  WritePng(*picture, temberlo::testing::TestOutputFolder() / "show.png");
  EXPECT_GE(BorderShare(*picture, kBackground), 0.99)
      << "the slide's background must reach every edge of the screen; see show.png in "
      << temberlo::testing::TestOutputFolder();
}

TEST_F(ImpressShow, EscapeOnTheServerEndsTheShowUntilItIsStartedAgain) {
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
  StartShow();
  view_->Next();
  // A person presses Esc once the show is on the screen and has the keyboard, and presses it again
  // when the first press went astray. The office gives its window the focus a moment after the show
  // starts; where it does not, the person clicks on it.
  const auto focus_deadline = Clock::now() + milliseconds(3000);
  while (temberlo::testing::FocusedWindowName().rfind("Presenting:", 0) != 0 &&
         Clock::now() < focus_deadline) {
    std::this_thread::sleep_for(milliseconds(50));
  }
  if (temberlo::testing::FocusedWindowName().rfind("Presenting:", 0) != 0) {
    ASSERT_EQ(std::system("xdotool search --name '^Presenting: ' windowfocus --sync"), 0);
  }
  bool ended = false;
  for (int press = 0; press < 3 && !ended; ++press) {
    std::this_thread::sleep_for(milliseconds(300));
    ASSERT_EQ(std::system("xdotool key Escape"), 0);
    const auto deadline = Clock::now() + milliseconds(2000);
    while (!ended && Clock::now() < deadline) {
      try {
        view_->SlideNumber();
        std::this_thread::sleep_for(milliseconds(50));
      } catch (const std::runtime_error&) {
        ended = true;
      }
    }
  }
  ASSERT_TRUE(ended) << "the show still answers after Esc";
  ExpectFailureMentioning([&] { view_->Next(); }, "ended on the presentation machine");
  ExpectFailureMentioning([&] { app_->ActivePresentation()->SlideShowWindowView(); },
                          "ended on the presentation machine");
  EXPECT_EQ(app_->ActivePresentation()->Name(), "talk.odp") << "the presentation itself stays open";

  StartShow();
  EXPECT_EQ(view_->SlideNumber(), 1);
  view_->Next();
  EXPECT_EQ(view_->SlideNumber(), 2);
}

TEST_F(ImpressShow, AKilledOfficeFailsTheShowAndTheNextStartWorks) {
  StartShow();
  const pid_t office = OfficeChild(factory_->OfficeProcessId());
  ASSERT_GT(office, 0);
  ASSERT_EQ(kill(office, SIGKILL), 0);
  ExpectFailureMentioning([&] { view_->Next(); }, "LibreOffice Impress stopped");
  ExpectFailureMentioning([&] { view_->SlideNumber(); }, "start the presentation again");
  ExpectFailureMentioning([&] { app_->ActivePresentation(); }, "start the presentation again");

  StartShow();
  view_->Next();
  EXPECT_EQ(view_->SlideNumber(), 2);
  EXPECT_EQ(view_->GetClickCount(), 2);
}

TEST_F(ImpressShow, AHangingOfficeIsKilledWithinTheBoundAndTheNextStartWorks) {
  options_.call_bound = milliseconds(2000);
  StartShow();
  const pid_t launcher = factory_->OfficeProcessId();
  const pid_t office = OfficeChild(launcher);
  ASSERT_GT(office, 0);
  ASSERT_EQ(kill(office, SIGSTOP), 0);
  const auto before = Clock::now();
  ExpectFailureMentioning([&] { view_->SlideNumber(); }, "did not answer within 2 s");
  EXPECT_LT(Clock::now() - before, milliseconds(6000));
  EXPECT_FALSE(Alive(office)) << "the hanging office must be gone";

  StartShow();
  EXPECT_NE(factory_->OfficeProcessId(), launcher);
  view_->GotoSlide(3);
  EXPECT_EQ(view_->SlideNumber(), 3);
}

TEST_F(ImpressShow, QuitEndsTheOfficeProcesses) {
  StartShow();
  const pid_t launcher = factory_->OfficeProcessId();
  const pid_t office = OfficeChild(launcher);
  ASSERT_GT(office, 0);
  app_->Quit();
  EXPECT_EQ(factory_->OfficeProcessId(), 0);
  EXPECT_FALSE(Alive(office));
  EXPECT_FALSE(Alive(launcher));
}

TEST_F(ImpressShow, FilesOfOtherKindsAreRefusedWithoutADialog) {
  std::ofstream(folder_ / "paper.pdf")
      << "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";
  // A text document under a presentation's name: the office recognises it as something else.
  std::vector<decks::ZipEntry> text = decks::OdfEntries(decks::ContractSlides());
  text[0].content = "application/vnd.oasis.opendocument.text";
  decks::WriteZip(folder_ / "letter.odp", text, /*store_first=*/true);
  const struct {
    const char* file;
    const char* expected;
  } cases[] = {
      {"paper.pdf", "not this kind of file"},
      {"letter.odp", "letter.odp"},
  };
  factory_ = MakeTestFactory(options_);
  app_ = factory_->Create();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ExpectFailureMentioning([&] { app_->OpenPresentation((folder_ / c.file).string(), false, false, true); },
                            c.expected);
  }
  EXPECT_THROW(app_->ActivePresentation(), std::runtime_error);
  // The office is still usable: no dialog waits on the screen.
  app_->OpenPresentation(deck_.string(), false, false, true);
  EXPECT_EQ(app_->ActivePresentation()->SlidesCount(), 3);
}

}  // namespace
}  // namespace temberlo::presenter::impress::testing
