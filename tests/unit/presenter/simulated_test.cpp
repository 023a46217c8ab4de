// The stand-in application: the contract suite, plus what only the stand-in promises (one running
// application per factory, its pictures).
#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "deck_builder.h"
#include "presenter/simulated/simulated_app.h"
#include "presenter/simulated/slide_image.h"
#include "presenter_contract.h"

namespace temberlo::presenter {
namespace {

using contract::ContractBackend;
using contract::ContractCaseName;
using contract::ContractCases;
using contract::PresenterContract;

// The contract backend for the simulated factory. Its name "Simulated" becomes part of the
// generated test names.
const ContractBackend kSimulated{.name = "Simulated",
                                 .make_factory = [] { return CreateSimulatedAppFactory(); }};

// Runs every contract case, one for each deck format, against the simulated backend.
INSTANTIATE_TEST_SUITE_P(Simulated, PresenterContract, ::testing::ValuesIn(ContractCases(kSimulated)),
                         ContractCaseName);

// A scratch folder for one test under gtest's TempDir. Its name is suite.test.pid, so different
// tests and parallel processes never share a folder, and any leftover folder with the same name is
// wiped first.
class ScratchFolder {
 public:
  ScratchFolder() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::filesystem::path(::testing::TempDir()) /
            (std::string(test->test_suite_name()) + "." + test->name() + "." + std::to_string(getpid()));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    // Uses the error_code overload so that a failed removal cannot throw from the destructor.
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Every Create on one factory reaches the same running application until Quit is called; after
// that, the next Create starts a fresh application with no presentation open.
TEST(SimulatedApp, EveryCreateReachesTheRunningApplicationUntilQuit) {
  ScratchFolder folder;
  decks::WritePptx(folder.path() / "talk.pptx", decks::ContractSlides());
  auto factory = CreateSimulatedAppFactory();
  EXPECT_EQ(factory->BackendName(), "simulated");
  auto first = factory->Create();
  first->OpenPresentation((folder.path() / "talk.pptx").string(), false, false, true);
  first->ActivePresentation()->RunSlideShow();
  auto view = first->ActivePresentation()->SlideShowWindowView();
  view->Next();

  // A second reference, as the service takes one per show start, sees the same show.
  auto second = factory->Create();
  // The second reference sees the show that the first one advanced: one Next takes it from slide 1
  // to slide 2.
  EXPECT_EQ(second->ActivePresentation()->Name(), "talk.pptx");
  EXPECT_EQ(second->ActivePresentation()->SlideShowWindowView()->SlideNumber(), 2);
  // Dropping the first application pointer leaves the view working.
  first.reset();
  EXPECT_EQ(view->SlideNumber(), 2) << "releasing a reference does not end the show";

  // Quit ends the shared application, so the view taken before it now throws.
  second->Quit();
  EXPECT_THROW(view->SlideNumber(), std::runtime_error);
  auto third = factory->Create();
  EXPECT_THROW(third->ActivePresentation(), std::runtime_error) << "after Quit a fresh application starts";
  EXPECT_EQ(third->Version(), "16.0");
}

// GotoClick accepts only click indices the slide has: 1 is taken, while 3 and -1 throw and leave
// the index at 1. ExportSlide accepts the filter "png" but refuses "JPG".
TEST(SimulatedApp, GotoClickRefusesOtherClicksAndExportOtherFilters) {
  ScratchFolder folder;
  decks::WriteOdp(folder.path() / "talk.odp", decks::ContractSlides());
  auto app = CreateSimulatedAppFactory()->Create();
  app->OpenPresentation((folder.path() / "talk.odp").string(), true, false, false);
  app->ActivePresentation()->RunSlideShow();
  auto view = app->ActivePresentation()->SlideShowWindowView();
  view->GotoSlide(2);
  view->GotoClick(1);
  EXPECT_EQ(view->GetClickIndex(), 1);
  EXPECT_THROW(view->GotoClick(3), std::runtime_error);
  EXPECT_THROW(view->GotoClick(-1), std::runtime_error);
  EXPECT_EQ(view->GetClickIndex(), 1);
  EXPECT_THROW(app->ActivePresentation()->ExportSlide(1, (folder.path() / "s.jpg").string(), "JPG"),
               std::runtime_error);
  // After the export the folder must hold exactly two entries, talk.odp and s.png.
  app->ActivePresentation()->ExportSlide(1, (folder.path() / "s.png").string(), "png");
  // The image is written through a temporary file that does not stay behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2);
}

// Reads a PNG back and counts, in rows [top, bottom), the pixels whose colour is near `rgb`.
struct Picture {
  int width = 0;
  int height = 0;
  // The distance is the sum of absolute differences over the three 8-bit channels, and a pixel
  // counts when the sum is below 40. For example, 0x2A559B against 0x29549A gives 1+1+1 = 3. The
  // rows [top, bottom) must lie within height.
  int CountNear(unsigned rgb, int top, int bottom) const {
    int count = 0;
    for (int y = top; y < bottom; ++y) {
      for (int x = 0; x < width; ++x) {
        // The mask drops the top byte of cairo's 32-bit pixel and keeps the 0xRRGGBB part.
        unsigned pixel = pixels[static_cast<size_t>(y * width + x)] & 0xFFFFFF;
        int distance = 0;
        for (int shift = 0; shift < 24; shift += 8) {
          distance +=
              std::abs(static_cast<int>((pixel >> shift) & 0xFF) - static_cast<int>((rgb >> shift) & 0xFF));
        }
        if (distance < 40) ++count;
      }
    }
    return count;
  }
  std::vector<unsigned> pixels;
};

// Feeds the PNG bytes to cairo through a read callback. If decoding fails, width and height stay 0
// and pixels stays empty, so the callers' size assertions fail instead of reading out of range.
Picture Decode(const std::string& png) {
  struct Reader {
    const std::string* data;
    size_t at = 0;
  } reader{&png};
  auto read = [](void* closure, unsigned char* out, unsigned int length) {
    auto* r = static_cast<Reader*>(closure);
    // A read past the end of the string is refused, and cairo then reports an error status.
    if (r->at + length > r->data->size()) return CAIRO_STATUS_READ_ERROR;
    std::copy_n(r->data->data() + r->at, length, out);
    r->at += length;
    return CAIRO_STATUS_SUCCESS;
  };
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(read, &reader);
  Picture picture;
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    picture.width = cairo_image_surface_get_width(surface);
    picture.height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Rows are copied one at a time because the stride can be larger than width times 4 bytes.
    for (int y = 0; y < picture.height; ++y) {
      const auto* row = reinterpret_cast<const unsigned*>(data + y * stride);
      picture.pixels.insert(picture.pixels.end(), row, row + picture.width);
    }
  }
  // Runs on the error path too, because cairo returns a surface in an error state rather than
  // null.
  cairo_surface_destroy(surface);
  return picture;
}

constexpr unsigned kNumberColour = 0x29549A;  // the colour of the slide number
constexpr unsigned kTitleColour = 0x1A1A26;

// The number is looked for in rows 200 to 400 and the title in rows 90 to 160. A title counts as
// drawn when more than 200 pixels in its band are near kTitleColour, so with an empty title that
// band must stay nearly free of the colour.
TEST(SlideImage, ShowsTheNumberAndTheTitleWhenThereIsOne) {
  const struct {
    const char* name;
    std::string title;
    bool title_drawn;
  } cases[] = {
      {"no title", "", false},
      {"title", "Quarterly figures", true},
      {"long title", std::string(500, 'W'), true},
      {"non-ASCII title",
       "Gr\xC3\xBC\xC3\x9F"
       "e \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Picture picture = Decode(RenderSlidePng(12, 30, c.title));
    ASSERT_EQ(picture.width, kSlideImageWidth);
    ASSERT_EQ(picture.height, kSlideImageHeight);
    EXPECT_GT(picture.CountNear(kNumberColour, 200, 400), 2000) << "the number";
    EXPECT_EQ(picture.CountNear(kTitleColour, 90, 160) > 200, c.title_drawn) << "the title";
  }
}

TEST(SlideImage, BrokenTextStillGivesAPictureWithTheNumber) {
  // Text that is not UTF-8 puts cairo's text drawing into an error state.
  Picture picture = Decode(RenderSlidePng(7, 9, "\xFF\xFE broken"));
  ASSERT_EQ(picture.width, kSlideImageWidth);
  EXPECT_GT(picture.CountNear(kNumberColour, 200, 400), 2000);
}

}  // namespace
}  // namespace temberlo::presenter
