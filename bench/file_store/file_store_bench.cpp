// Costs of the slide image path through the service with the stand-in application on a 30-slide deck:
// MakeImg that exports, MakeImg answered from a current image, the image lookup of every "/getslide",
// and listing a folder of 200 files.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "deck_builder.h"
#include "presenter/simulated/simulated_app.h"
#include "service_testing/service_harness.h"

namespace temberlo {
namespace {

using test_support::ServiceHarness;

// A running show of Alice's 30-slide deck.
class RunningShow {
 public:
  // Creates Alice's folder, writes a 30-slide deck with one click effect on each slide and starts
  // its show as Alice. Anything but "Ok" throws, so no benchmark runs without a running show.
  RunningShow() {
    std::filesystem::create_directories(h.UserFolder("Alice"));
    std::vector<presenter::decks::SlideSpec> slides;
    for (int i = 0; i < 30; ++i)
      slides.push_back({.title = "Slide " + std::to_string(i + 1), .click_effects = 1});
    presenter::decks::WritePptx(h.UserFolder("Alice") / "deck.pptx", slides);
    if (h.Call(alice, [](TpptServObj& s) { return s.StartPresent("deck.pptx"); }) != "Ok") {
      throw std::runtime_error("the show did not start");
    }
  }
  // Calls MakeImg through the harness as Alice and returns the service's answer unchanged.
  std::string MakeImg(int slide) {
    return h.Call(alice, [slide](TpptServObj& s) { return s.MakeImg(slide); });
  }
  // Where a slide's picture is expected. For example, slide 7 gives deck_pptx.slides/slide7.png
  // under Alice's folder.
  std::filesystem::path Image(int slide) const {
    return h.UserFolder("Alice") / "deck_pptx.slides" / ("slide" + std::to_string(slide) + ".png");
  }

  // Members are built in declaration order, so the factory exists before the harness takes its raw
  // pointer. Moving this line below the harness would hand it a null pointer.
  std::unique_ptr<presenter::PresentationAppFactory> presenters = presenter::CreateSimulatedAppFactory();
  ServiceHarness h{presenters.get()};
  RequestInfo alice = ServiceHarness::RequestAs("Alice");
};

void BM_MakeImgExport(benchmark::State& state) {
  RunningShow show;
  int slide = 0;
  for (auto _ : state) {
    // Cycles through slides 1 to 30: 0 gives 1, 29 gives 30, and 30 gives 30 % 30 + 1 = 1 again.
    slide = slide % 30 + 1;
    // The picture is deleted outside the timed region, so every timed MakeImg has to export again.
    state.PauseTiming();
    std::filesystem::remove(show.Image(slide));
    state.ResumeTiming();
    benchmark::DoNotOptimize(show.MakeImg(slide));
  }
}
BENCHMARK(BM_MakeImgExport)->Unit(benchmark::kMillisecond);

void BM_MakeImgCurrent(benchmark::State& state) {
  RunningShow show;
  // Makes every slide's picture once, so the timed calls find a current image.
  for (int slide = 1; slide <= 30; ++slide) show.MakeImg(slide);
  int slide = 0;
  for (auto _ : state) {
    slide = slide % 30 + 1;
    benchmark::DoNotOptimize(show.MakeImg(slide));
  }
}
BENCHMARK(BM_MakeImgCurrent)->Unit(benchmark::kMicrosecond);

void BM_SlideImagePath(benchmark::State& state) {
  RunningShow show;
  for (int slide = 1; slide <= 30; ++slide) show.MakeImg(slide);
  int slide = 0;
  for (auto _ : state) {
    slide = slide % 30 + 1;
    // Calls the service object directly instead of through Call, so only the path lookup is timed.
    benchmark::DoNotOptimize(show.h.service.SlideImagePath("deck.pptx", std::to_string(slide)));
  }
}
BENCHMARK(BM_SlideImagePath)->Unit(benchmark::kMicrosecond);

void BM_FileList200(benchmark::State& state) {
  // A harness without a presenter factory; the 200 files exist only to be listed.
  ServiceHarness h;
  for (int i = 0; i < 200; ++i)
    test_support::WriteFile(h.UserFolder("Bob") / ("file" + std::to_string(i) + ".pptx"));
  RequestInfo bob = ServiceHarness::RequestAs("Bob");
  for (auto _ : state) benchmark::DoNotOptimize(h.Call(bob, [](TpptServObj& s) { return s.getFileList(); }));
}
BENCHMARK(BM_FileList200)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace temberlo

BENCHMARK_MAIN();
