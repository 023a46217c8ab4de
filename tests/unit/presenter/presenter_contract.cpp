// The presentation-application contract suite.
#include "presenter_contract.h"

#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "deck_builder.h"

namespace temberlo::presenter::contract {
namespace {

// The width and height from a PNG header; both are zero when the file is too short to hold one.
struct PngSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Reads four bytes starting at `at` as a big-endian number, most significant byte first, so 00 00
// 05 00 gives 1280. The cast to unsigned char keeps negative chars from sign-extending into the
// high bits. The caller must ensure at + 4 does not exceed the size.
std::uint32_t BigEndian32(const std::string& bytes, size_t at) {
  std::uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// The size from the IHDR chunk of a PNG file; fails the test when the file is not a PNG.
PngSize ReadPngSize(const std::filesystem::path& path) {
  // Reads the whole file into memory. A missing file yields an empty string, so the size check
  // below fails.
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // 24 bytes reach the end of the height field: an 8-byte signature, a 4-byte chunk length, "IHDR"
  // at offset 12, the width at 16 and the height at 20.
  EXPECT_GE(bytes.size(), 24u) << path;
  // The checks use EXPECT rather than ASSERT, which can only return from void functions. Returning
  // zeros makes the caller's width check fail as well.
  if (bytes.size() < 24) return {};
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << path;
  EXPECT_EQ(bytes.substr(12, 4), "IHDR") << path;
  return {.width = BigEndian32(bytes, 16), .height = BigEndian32(bytes, 20)};
}

// Runs `call`, which must fail with a std::runtime_error whose message contains `expected`.
template <typename Call>
void ExpectFailureMentioning(Call call, const std::string& expected) {
  try {
    call();
    // Reached only when `call` returned normally.
    ADD_FAILURE() << "no failure; expected one mentioning \"" << expected << "\"";
  } catch (const std::runtime_error& error) {
    // An exception not derived from std::runtime_error propagates out of here, and gtest reports
    // it as an error.
    EXPECT_NE(std::string(error.what()).find(expected), std::string::npos)
        << "message \"" << error.what() << "\" does not mention \"" << expected << "\"";
  }
}

}  // namespace

// A test program may link the suite and instantiate it only where its backend can run.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PresenterContract);

// gtest calls this to print the parameter in failure messages, as the backend name followed by
// "/pptx" or "/odp".
void PrintTo(const ContractCase& contract_case, std::ostream* out) {
  *out << contract_case.backend.name << (contract_case.format == DeckFormat::kPptx ? "/pptx" : "/odp");
}

void PrintTo(const ShowState& state, std::ostream* out) {
  *out << "{slide " << state.slide << ", click " << state.click << " of " << state.clicks << "}";
}

// Every backend runs the whole suite once per format.
std::vector<ContractCase> ContractCases(const ContractBackend& backend) {
  return {{.backend = backend, .format = DeckFormat::kPptx},
          {.backend = backend, .format = DeckFormat::kOdp}};
}

// Unlike PrintTo, this has no slash, because gtest allows only letters, digits and underscores in
// parameter names.
std::string ContractCaseName(const ::testing::TestParamInfo<ContractCase>& info) {
  return info.param.backend.name + (info.param.format == DeckFormat::kPptx ? "Pptx" : "Odp");
}

void PresenterContract::SetUp() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  // The suite and test names of a parameterized test contain '/', which would otherwise create
  // nested folders. The process id separates concurrent runs.
  std::string unique =
      std::string(test->test_suite_name()) + "." + test->name() + "." + std::to_string(getpid());
  for (char& c : unique) {
    if (c == '/') c = '_';
  }
  folder_ = std::filesystem::path(::testing::TempDir()) / unique;
  std::filesystem::remove_all(folder_);
  std::filesystem::create_directories(folder_);
  // The deck is written before the backend is created, so every test starts with the three
  // contract slides on disk.
  deck_path_ = folder_ / ("talk" + Extension());
  if (GetParam().format == DeckFormat::kPptx) {
    decks::WritePptx(deck_path_, decks::ContractSlides());
  } else {
    decks::WriteOdp(deck_path_, decks::ContractSlides());
  }
  factory_ = GetParam().backend.make_factory();
  // A fatal failure here makes gtest skip the test body, which would otherwise call through a null
  // factory.
  ASSERT_NE(factory_, nullptr);
}

void PresenterContract::TearDown() {
  // The view is released before the application quits, and the application before its factory, the
  // reverse of the order they were created in.
  view_.reset();
  if (app_) {
    try {
      app_->Quit();
    } catch (const std::exception&) {
      // The test may have quit the application already.
    }
    app_.reset();
  }
  factory_.reset();
  std::error_code ignored;  // a leftover scratch folder is harmless
  std::filesystem::remove_all(folder_, ignored);
}

std::string PresenterContract::Extension() const {
  return GetParam().format == DeckFormat::kPptx ? ".pptx" : ".odp";
}

// Reuses the running application if there is one, so a second call opens another deck in the same
// application. The view is always taken afresh from the newly active presentation.
void PresenterContract::StartShow(const std::filesystem::path& path) {
  if (!app_) app_ = factory_->Create();
  app_->SetVisible(true);
  app_->OpenPresentation(path.string(), false, false, true);
  app_->ActivePresentation()->RunSlideShow();
  view_ = app_->ActivePresentation()->SlideShowWindowView();
}

// Reads the three values through separate calls on the current view, so it needs a running show.
ShowState PresenterContract::State() {
  return {.slide = view_->SlideNumber(), .click = view_->GetClickIndex(), .clicks = view_->GetClickCount()};
}

TEST_P(PresenterContract, ReportsNameSlideCountAndVersion) {
  StartShow(DeckPath());
  auto presentation = app_->ActivePresentation();
  EXPECT_EQ(presentation->Name(), "talk" + Extension());
  EXPECT_EQ(presentation->SlidesCount(), 3);
  std::string version = app_->Version();
  double number = 0;
  // from_chars parses the leading number and stops at the first character that cannot continue it,
  // so "16.0" gives 16. An errc() result means a number was found.
  auto [end, error] = std::from_chars(version.data(), version.data() + version.size(), number);
  EXPECT_EQ(error, std::errc()) << version;
  EXPECT_GE(number, 12.0) << "the service reads clicks only from version 12 on";
}

// Slide 1 has no effects, so the first Next already moves to slide 2. On a slide with effects each
// Next first reveals one click, and every new slide starts at click 0.
TEST_P(PresenterContract, NextWalksThroughClicksThenSlides) {
  StartShow(DeckPath());
  const ShowState expected[] = {
      {.slide = 1, .click = 0, .clicks = 0}, {.slide = 2, .click = 0, .clicks = 2},
      {.slide = 2, .click = 1, .clicks = 2}, {.slide = 2, .click = 2, .clicks = 2},
      {.slide = 3, .click = 0, .clicks = 1}, {.slide = 3, .click = 1, .clicks = 1},
  };
  // Step 0 checks the state right after the show starts, before any Next.
  for (size_t step = 0; step < std::size(expected); ++step) {
    if (step > 0) view_->Next();
    EXPECT_EQ(State(), expected[step]) << "after " << step << " calls of Next";
  }
}

// GotoClick(-2) reveals slide 3's single effect, so both Next calls hit the end of the show and
// must leave it on click 1 of 1.
TEST_P(PresenterContract, NextStaysOnTheLastClickOfTheLastSlide) {
  StartShow(DeckPath());
  view_->GotoSlide(3);
  view_->GotoClick(-2);
  view_->Next();
  view_->Next();
  EXPECT_EQ(State(), (ShowState{.slide = 3, .click = 1, .clicks = 1}));
}

TEST_P(PresenterContract, GotoSlideJumpsInRangeAndFailsOutside) {
  StartShow(DeckPath());
  view_->Next();
  view_->Next();  // slide 2, click 1
  const struct {
    int target;
    bool valid;
  } cases[] = {{3, true}, {1, true}, {2, true}, {0, false}, {4, false}, {-1, false}, {1000000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    ShowState before = State();
    if (c.valid) {
      view_->GotoSlide(c.target);
      EXPECT_EQ(State().slide, c.target);
      EXPECT_EQ(State().click, 0);
    } else {
      EXPECT_THROW(view_->GotoSlide(c.target), std::runtime_error);
      EXPECT_EQ(State(), before) << "a refused jump must not move the show";
    }
  }
}

TEST_P(PresenterContract, GotoClickMinusTwoShowsTheWholeSlide) {
  StartShow(DeckPath());
  view_->GotoClick(-2);  // a slide without effects stays as it is
  EXPECT_EQ(State(), (ShowState{.slide = 1, .click = 0, .clicks = 0}));
  view_->GotoSlide(2);
  view_->GotoClick(-2);
  EXPECT_EQ(State(), (ShowState{.slide = 2, .click = 2, .clicks = 2}));
  view_->Next();
  EXPECT_EQ(State(), (ShowState{.slide = 3, .click = 0, .clicks = 1}));
}

// GotoSlide(2) comes first so that the final check proves exporting any slide, including other
// ones, leaves the show on slide 2.
TEST_P(PresenterContract, ExportWritesSixteenByNinePngsWhileTheShowRuns) {
  StartShow(DeckPath());
  view_->GotoSlide(2);
  auto presentation = app_->ActivePresentation();
  for (int slide = 1; slide <= 3; ++slide) {
    SCOPED_TRACE(slide);
    std::filesystem::path image = Folder() / ("slide" + std::to_string(slide) + ".png");
    presentation->ExportSlide(slide, image.string(), "PNG");
    PngSize size = ReadPngSize(image);
    EXPECT_GE(size.width, 320u);
    // The ratio is checked by cross-multiplying in 64 bits, where the products cannot wrap. For
    // 1280 by 720, 1280 * 9 = 11520 = 720 * 16.
    EXPECT_EQ(std::uint64_t{size.width} * 9, std::uint64_t{size.height} * 16)
        << size.width << "x" << size.height;
  }
  // Exporting again replaces the image.
  presentation->ExportSlide(1, (Folder() / "slide1.png").string(), "PNG");
  EXPECT_GT(std::filesystem::file_size(Folder() / "slide1.png"), 0u);
  EXPECT_EQ(State(), (ShowState{.slide = 2, .click = 0, .clicks = 2})) << "exports must not move the show";
}

// All three exports must fail and none may leave slide1.png behind, including the export of valid
// slide 1 into a folder that does not exist.
TEST_P(PresenterContract, ExportFailsForAMissingFolderOrSlide) {
  StartShow(DeckPath());
  auto presentation = app_->ActivePresentation();
  std::string image = (Folder() / "slide1.png").string();
  EXPECT_THROW(presentation->ExportSlide(1, (Folder() / "missing" / "slide1.png").string(), "PNG"),
               std::runtime_error);
  EXPECT_THROW(presentation->ExportSlide(0, image, "PNG"), std::runtime_error);
  EXPECT_THROW(presentation->ExportSlide(4, image, "PNG"), std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(image));
}

// Opening a deck without RunSlideShow gives a presentation but no show view.
TEST_P(PresenterContract, TheViewNeedsARunningShow) {
  app_ = factory_->Create();
  EXPECT_THROW(app_->ActivePresentation(), std::runtime_error) << "nothing is open yet";
  app_->OpenPresentation(DeckPath().string(), false, false, true);
  EXPECT_THROW(app_->ActivePresentation()->SlideShowWindowView(), std::runtime_error);
  EXPECT_EQ(app_->ActivePresentation()->SlidesCount(), 3) << "an open deck answers without a show";
}

// Covers a missing file, a folder, an empty file, plain text and a zip without slides, each with
// the deck's own extension. A valid deck copied to a .txt name is also refused, and every message
// must name the file.
TEST_P(PresenterContract, FilesThatAreNoPresentationFailToOpenNamingTheFile) {
  const std::string ext = Extension();
  std::filesystem::create_directories(Folder() / ("folder" + ext));
  std::ofstream(Folder() / ("empty" + ext)).close();
  std::ofstream(Folder() / ("text" + ext)) << "This is a plain text file, not a presentation.\n";
  decks::WriteZip(Folder() / ("archive" + ext), {{.name = "readme.txt", .content = "no slides in here"}});
  std::filesystem::copy_file(DeckPath(), Folder() / "talk.txt");
  const char* names[] = {"missing", "folder", "empty", "text", "archive"};
  app_ = factory_->Create();
  for (const char* name : names) {
    SCOPED_TRACE(name);
    std::string file = name + ext;
    ExpectFailureMentioning([&] { app_->OpenPresentation((Folder() / file).string(), false, false, true); },
                            file);
  }
  ExpectFailureMentioning(
      [&] { app_->OpenPresentation((Folder() / "talk.txt").string(), false, false, true); }, "talk.txt");
  EXPECT_THROW(app_->ActivePresentation(), std::runtime_error) << "a failed open leaves nothing open";
}

// After one Next the show is on slide 2, click 0. The failed open must keep that deck active, so
// the following Next gives click 1.
TEST_P(PresenterContract, AFailedOpenLeavesTheRunningShowActive) {
  StartShow(DeckPath());
  view_->Next();
  EXPECT_THROW(app_->OpenPresentation((Folder() / ("missing" + Extension())).string(), false, false, true),
               std::runtime_error);
  EXPECT_EQ(app_->ActivePresentation()->Name(), "talk" + Extension());
  view_->Next();
  EXPECT_EQ(State(), (ShowState{.slide = 2, .click = 1, .clicks = 2}));
}

// StartShow reuses app_, so the second deck opens in the same application, and its show starts at
// slide 1, click 0 of its one effect.
TEST_P(PresenterContract, AnotherDeckOpenedLaterBecomesActive) {
  StartShow(DeckPath());
  std::filesystem::path second = Folder() / ("second" + Extension());
  std::vector<decks::SlideSpec> slides{{.title = "Only", .click_effects = 1},
                                       {.title = "", .click_effects = 0}};
  if (GetParam().format == DeckFormat::kPptx) {
    decks::WritePptx(second, slides);
  } else {
    decks::WriteOdp(second, slides);
  }
  StartShow(second);
  EXPECT_EQ(app_->ActivePresentation()->Name(), "second" + Extension());
  EXPECT_EQ(app_->ActivePresentation()->SlidesCount(), 2);
  EXPECT_EQ(State(), (ShowState{.slide = 1, .click = 0, .clicks = 1}));
}

// Every handle taken before Quit must fail afterwards rather than act on the ended application.
TEST_P(PresenterContract, QuitEndsTheApplicationAndItsShow) {
  StartShow(DeckPath());
  auto presentation = app_->ActivePresentation();
  app_->Quit();
  EXPECT_THROW(view_->Next(), std::runtime_error);
  EXPECT_THROW(view_->SlideNumber(), std::runtime_error);
  EXPECT_THROW(presentation->SlidesCount(), std::runtime_error);
  EXPECT_THROW(app_->ActivePresentation(), std::runtime_error);
  // The stale handles are dropped before a new application is created.
  view_.reset();
  presentation.reset();
  // The next application starts afresh.
  app_ = factory_->Create();
  // A fresh application has nothing open, even though the previous one had a deck open.
  EXPECT_THROW(app_->ActivePresentation(), std::runtime_error);
  StartShow(DeckPath());
  EXPECT_EQ(State(), (ShowState{.slide = 1, .click = 0, .clicks = 0}));
}

}  // namespace temberlo::presenter::contract
