// Figures of a slide show with LibreOffice Impress beside the same figures with the built-in stand-in,
// on a 30-slide deck: StartPresent until the first status through "/json", the round trip of Next
// through "/json", the export of one slide picture in process, and MakeImg for all 30 slides through
// "/json" as the presentation page asks for them. Prints a Markdown table.
// Usage: impress_bench [BACK_TO_BACK_NEXTS [PACED_NEXTS]]   (run it on a screen: DISPLAY must be set)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "deck_builder.h"
#include "presenter/impress/impress_app.h"
#include "presenter/simulated/simulated_app.h"
#include "remote_call.h"
#include "station_process.h"

namespace temberlo::bench {
namespace {

namespace fs = std::filesystem;
namespace decks = presenter::decks;
using Clock = std::chrono::steady_clock;
using testing::Call;
using testing::HttpClient;
using testing::StationProcess;

// Deck length. The MakeImg loop, the SlideCount check and the table header all rely on it.
constexpr int kSlides = 30;
// Wait before each paced Next; the footer also prints it.
constexpr std::chrono::milliseconds kPause{150};

// Elapsed time in fractional milliseconds, on the steady clock so that changes to the wall clock
// cannot distort it.
double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Nearest rank on a sorted copy: the index is share × (n − 1), rounded half up. With 500 values
// and 0.99 this gives 0.99 × 499 + 0.5 = 494.51, so index 494. A share of 1.0 picks the last
// value, the maximum.
double Percentile(std::vector<double> values, double share) {
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

// Every slide has a title, and every other slide one click-triggered effect.
std::vector<decks::SlideSpec> DeckSlides() {
  // click_effects is i % 2, so slide 1 has no effect, slide 2 has one, and so on alternately.
  std::vector<decks::SlideSpec> slides;
  for (int i = 0; i < kSlides; ++i)
    slides.push_back({.title = "Slide " + std::to_string(i + 1), .click_effects = i % 2});
  return slides;
}

// Results for one backend. MeasureStation fills the start, Next and thumbnail fields and
// MeasureExport fills the export fields; each takes the struct by value and returns it updated.
struct Figures {
  double start_cold = 0;                            // StartPresent + first status, the office not yet running
  double start_warm = 0;                            // the same with the office running (median)
  double next_p50 = 0, next_p99 = 0, next_max = 0;  // one call after the other
  double paced_p50 = 0, paced_p99 = 0, paced_max = 0;  // a presenter's pace: kPause between calls
  double export_median = 0, export_max = 0;            // one slide, in process
  double thumbnails = 0;                               // MakeImg for all slides through "/json"
};

// Any failed step ends the program with status 1 and a message on stderr, so no table is printed
// from partial figures.
void Check(bool ok, const std::string& what) {
  if (!ok) {
    std::fprintf(stderr, "impress_bench: %s\n", what.c_str());
    std::exit(1);
  }
}

// Starts a station process with the given --presenter backend and logs in as admin. It then
// uploads a generated deck through "/upload_file" and measures starts, Next walks and thumbnails
// in that order.
Figures MeasureStation(const std::string& backend, int rounds, int paced_rounds, Figures figures) {
  StationProcess station("", "secret", {"--presenter", backend});
  auto admin = testing::LoggedIn(station, "admin", "secret");
  const fs::path source = fs::path(station.data_dir()) / "source.pptx";
  decks::WritePptx(source, DeckSlides());
  Check(admin->PostMultipart("/upload_file",
                             testing::MultipartBody({{"dl_id", "1"}}, "deck.pptx", testing::ReadFile(source)))
                .body == "Ok",
        "upload failed");
  // After the upload, the only copy of the deck left is the uploaded one.
  fs::remove(source);

  std::vector<double> warm;
  // Four starts. The first, when the application is not yet running, is the cold figure; the other
  // three go into warm, and their median becomes start_warm (hence "median of 3" in the table).
  for (int round = 0; round < 4; ++round) {
    const auto start = Clock::now();
    const std::string answer = Call(*admin, "StartPresent", {{"pfile", "deck.pptx"}});
    Check(answer == "\"Ok\"", "StartPresent answered " + answer);
    Check(testing::Status(*admin).CurrSlide == 1, "the show is not on slide 1");
    (round == 0 ? figures.start_cold : warm.emplace_back()) = MillisecondsSince(start);
  }
  figures.start_warm = Percentile(warm, 0.5);

  // Next all along the deck (and back to its start at the end), first one call after the other, then
  // with a pause before each call as a presenter's clicks come.
  const auto walk = [&](int count, std::chrono::milliseconds pause) {
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
      std::this_thread::sleep_for(pause);
      const auto start = Clock::now();
      const testing::ShowStatus status = testing::Status(*admin, "Next");
      times.push_back(MillisecondsSince(start));
      Check(status.SlideCount == kSlides, "Next answered no status");
      // On the last click of the last slide, an untimed GoSlide to 1 restarts the deck, so a walk
      // longer than the deck keeps moving forward.
      if (status.CurrSlide == kSlides && status.CurrClick == status.ClickCount) {
        Check(testing::Status(*admin, "GoSlide", {{"Idx", "1"}}).CurrSlide == 1, "GoSlide failed");
      }
    }
    return times;
  };
  const std::vector<double> nexts = walk(rounds, std::chrono::milliseconds(0));
  figures.next_p50 = Percentile(nexts, 0.5);
  figures.next_p99 = Percentile(nexts, 0.99);
  figures.next_max = Percentile(nexts, 1.0);
  const std::vector<double> paced = walk(paced_rounds, kPause);
  figures.paced_p50 = Percentile(paced, 0.5);
  figures.paced_p99 = Percentile(paced, 0.99);
  figures.paced_max = Percentile(paced, 1.0);

  // All 30 MakeImg calls, in slide order, are timed together as one figure.
  const auto start = Clock::now();
  for (int slide = 1; slide <= kSlides; ++slide) {
    Check(Call(*admin, "MakeImg", {{"Idx", std::to_string(slide)}}) == "\"Ok\"", "MakeImg failed");
  }
  figures.thumbnails = MillisecondsSince(start);
  // The show is stopped before the station process goes out of scope.
  Check(Call(*admin, "StopPresent") == "\"Ok\"", "StopPresent failed");
  return figures;
}

// Drives the application directly through the factory, without the service. It opens the deck,
// runs the show and exports every slide twice, giving 60 timings for the median and maximum.
Figures MeasureExport(presenter::PresentationAppFactory& factory, Figures figures) {
  const fs::path folder = fs::temp_directory_path() / ("impress_bench." + std::to_string(getpid()));
  fs::create_directories(folder);
  decks::WritePptx(folder / "deck.pptx", DeckSlides());
  auto app = factory.Create();
  app->OpenPresentation((folder / "deck.pptx").string(), false, false, true);
  app->ActivePresentation()->RunSlideShow();
  std::vector<double> times;
  auto presentation = app->ActivePresentation();
  for (int round = 0; round < 2; ++round) {
    for (int slide = 1; slide <= kSlides; ++slide) {
      const auto start = Clock::now();
      presentation->ExportSlide(slide, (folder / ("slide" + std::to_string(slide) + ".png")).string(), "PNG");
      times.push_back(MillisecondsSince(start));
    }
  }
  figures.export_median = Percentile(times, 0.5);
  figures.export_max = Percentile(times, 1.0);
  // The presentation handle is released before Quit; then the folder and its pictures are removed.
  presentation.reset();
  app->Quit();
  fs::remove_all(folder);
  return figures;
}

// Prints one Markdown row, using the same cell function for both backends.
void PrintRow(const char* what, const std::function<std::string(const Figures&)>& cell,
              const Figures& simulated, const Figures& impress) {
  std::printf("| %s | %s | %s |\n", what, cell(simulated).c_str(), cell(impress).c_str());
}

// Values under 10 get two decimals and larger ones none: 3.456 prints "3.46 ms" and 123.4 prints
// "123 ms".
std::string Ms(double value) {
  char text[32];
  std::snprintf(text, sizeof text, value < 10 ? "%.2f ms" : "%.0f ms", value);
  return text;
}

}  // namespace
}  // namespace temberlo::bench

int main(int argc, char** argv) {
  using namespace temberlo::bench;
  // Optional counts of back-to-back and paced Next calls, 500 and 200 by default.
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 500;
  const int paced_rounds = argc > 2 ? std::atoi(argv[2]) : 200;
  // Status 77 is the code that test runners commonly read as "skipped".
  if (std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "impress_bench: no DISPLAY; run it on a screen (tests/impress/run_with_xvfb.sh)\n");
    return 77;
  }
  Figures simulated, impress;
  {
    auto factory = temberlo::presenter::CreateSimulatedAppFactory();
    // Station figures come first; the export figures are then added to the same struct.
    simulated = MeasureExport(*factory, MeasureStation("simulated", rounds, paced_rounds, simulated));
  }
  {
    temberlo::presenter::impress::ImpressAppFactory factory(
        temberlo::presenter::impress::DefaultImpressOptions());
    impress = MeasureExport(factory, MeasureStation("impress", rounds, paced_rounds, impress));
  }
  // Header row followed by the Markdown separator row.
  std::printf("| figure (%d-slide deck) | simulated | impress |\n|---|---|---|\n", kSlides);
  PrintRow(
      "StartPresent + first status, application not running",
      [](const Figures& f) { return Ms(f.start_cold); }, simulated, impress);
  PrintRow(
      "StartPresent + first status, application running (median of 3)",
      [](const Figures& f) { return Ms(f.start_warm); }, simulated, impress);
  PrintRow(
      "Next through \"/json\" at a presenter's pace, p50", [](const Figures& f) { return Ms(f.paced_p50); },
      simulated, impress);
  PrintRow(
      "Next through \"/json\" at a presenter's pace, p99", [](const Figures& f) { return Ms(f.paced_p99); },
      simulated, impress);
  PrintRow(
      "Next through \"/json\" at a presenter's pace, slowest",
      [](const Figures& f) { return Ms(f.paced_max); }, simulated, impress);
  PrintRow(
      "Next through \"/json\" back to back, p50", [](const Figures& f) { return Ms(f.next_p50); }, simulated,
      impress);
  PrintRow(
      "Next through \"/json\" back to back, p99", [](const Figures& f) { return Ms(f.next_p99); }, simulated,
      impress);
  PrintRow(
      "Next through \"/json\" back to back, slowest", [](const Figures& f) { return Ms(f.next_max); },
      simulated, impress);
  PrintRow(
      "PNG export of one slide, in process (median)", [](const Figures& f) { return Ms(f.export_median); },
      simulated, impress);
  PrintRow(
      "PNG export of one slide, in process (slowest)", [](const Figures& f) { return Ms(f.export_max); },
      simulated, impress);
  PrintRow(
      "MakeImg of all 30 slides through \"/json\"", [](const Figures& f) { return Ms(f.thumbnails); },
      simulated, impress);
  // Footer giving the call counts behind the Next percentiles.
  std::printf("\nNext: %d calls back to back and %d calls %lld ms apart per backend.\n", rounds, paced_rounds,
              static_cast<long long>(kPause.count()));
  return 0;
}
