// Costs of the stand-in presentation application on a 30-slide deck: opening it and starting the show,
// one step of the show with its status reads, and the export of one slide picture.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "deck_builder.h"
#include "presenter/simulated/simulated_app.h"

namespace temberlo::presenter {
namespace {

// Writes a 30-slide deck into a folder unique to the process. Slide i (counting from 0) gets i % 4
// click effects, so the counts cycle 0, 1, 2, 3.
class Deck30 {
 public:
  Deck30()
      : folder_(std::filesystem::temp_directory_path() / ("presenter_bench." + std::to_string(getpid()))) {
    std::filesystem::create_directories(folder_);
    std::vector<decks::SlideSpec> slides;
    for (int i = 0; i < 30; ++i)
      slides.push_back({.title = "Slide title " + std::to_string(i + 1), .click_effects = i % 4});
    decks::WritePptx(folder_ / "deck.pptx", slides);
  }
  // Removes the folder together with any pictures exported into it.
  ~Deck30() { std::filesystem::remove_all(folder_); }
  std::string Path() const { return (folder_ / "deck.pptx").string(); }
  // File for one slide's picture: slide 5 gives slide5.png beside the deck.
  std::string Image(int slide) const {
    return (folder_ / ("slide" + std::to_string(slide) + ".png")).string();
  }

 private:
  std::filesystem::path folder_;
};

// Each iteration is a full life cycle: create the application, open the deck, run the show, fetch
// the view, then quit.
void BM_OpenAndRun(benchmark::State& state) {
  Deck30 deck;
  auto factory = CreateSimulatedAppFactory();
  for (auto _ : state) {
    auto app = factory->Create();
    app->OpenPresentation(deck.Path(), false, false, true);
    app->ActivePresentation()->RunSlideShow();
    benchmark::DoNotOptimize(app->ActivePresentation()->SlideShowWindowView());
    app->Quit();
  }
}
BENCHMARK(BM_OpenAndRun)->Unit(benchmark::kMillisecond);

// The application and show are set up once outside the loop; only the step and the status reads
// are timed.
void BM_NextAndStatus(benchmark::State& state) {
  Deck30 deck;
  auto app = CreateSimulatedAppFactory()->Create();
  app->OpenPresentation(deck.Path(), false, false, true);
  app->ActivePresentation()->RunSlideShow();
  for (auto _ : state) {
    // What the service does for one "Next": the step, then the status with fresh intermediate objects.
    app->ActivePresentation()->SlideShowWindowView()->Next();
    auto presentation = app->ActivePresentation();
    benchmark::DoNotOptimize(presentation->Name());
    benchmark::DoNotOptimize(presentation->SlidesCount());
    auto view = presentation->SlideShowWindowView();
    benchmark::DoNotOptimize(view->SlideNumber());
    benchmark::DoNotOptimize(app->Version());
    benchmark::DoNotOptimize(view->GetClickIndex());
    benchmark::DoNotOptimize(view->GetClickCount());
    // At slide 30 the show goes back to slide 1, so the loop keeps stepping forward through the
    // deck.
    if (view->SlideNumber() == 30) view->GotoSlide(1);
  }
}
BENCHMARK(BM_NextAndStatus);

// No show is run. The exports cycle through slides 1 to 30 and overwrite the same 30 files.
void BM_ExportSlide(benchmark::State& state) {
  Deck30 deck;
  auto app = CreateSimulatedAppFactory()->Create();
  app->OpenPresentation(deck.Path(), false, false, true);
  int slide = 0;
  for (auto _ : state) {
    slide = slide % 30 + 1;
    app->ActivePresentation()->ExportSlide(slide, deck.Image(slide), "PNG");
  }
}
BENCHMARK(BM_ExportSlide)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace temberlo::presenter

BENCHMARK_MAIN();
