/*
 * Implements scripted versions of the presentation application, presentation and slide show view
 * interfaces. All three share one FakeShowState through a shared_ptr and read their settings from
 * the owning FakePresenters, where they also record exports. The calls must come in order:
 * OpenPresentation, then ActivePresentation, then RunSlideShow, then SlideShowWindowView. Most
 * operations throw once the shared state is marked quit, as a closed desktop application would.
 */
#include "service_show/fake_presenter.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace temberlo::test_support {

namespace {

// Quit sets the flag checked here, and the next Create replaces the state, so only objects made
// before the quit keep failing.
void CheckAlive(const FakeShowState& state) {
  if (state.quit) throw std::runtime_error("The application has quit");
}

class FakeView : public presenter::SlideShowView {
 public:
  FakeView(FakePresenters& owner, std::shared_ptr<FakeShowState> state)
      : owner_(owner), state_(std::move(state)) {}
  // Steps a click until clicks_per_slide is reached, then moves to the next slide at click 0. With
  // the defaults (5 slides, 2 clicks), slide 1 click 2 goes to slide 2 click 0, and slide 5 click
  // 2 stays where it is.
  void Next() override {
    CheckAlive(*state_);
    if (state_->click < owner_.clicks_per_slide) {
      ++state_->click;
    } else if (state_->slide < owner_.slides) {
      ++state_->slide;
      state_->click = 0;
    }
  }
  void GotoSlide(int index) override {
    CheckAlive(*state_);
    if (index < 1 || index > owner_.slides) throw std::runtime_error("Slide index out of range");
    state_->slide = index;
    state_->click = 0;
  }
  void GotoClick(int index) override {
    CheckAlive(*state_);
    // Index -2 selects clicks_per_slide, which is 2 with the defaults; any other index is stored
    // as given.
    state_->click = index == -2 ? owner_.clicks_per_slide : index;
  }
  int SlideNumber() override {
    CheckAlive(*state_);
    return state_->slide;
  }
  int GetClickIndex() override {
    CheckAlive(*state_);
    return state_->click;
  }
  int GetClickCount() override {
    CheckAlive(*state_);
    return owner_.clicks_per_slide;
  }

 private:
  // This is a reference, so a view must not outlive the FakePresenters that made it.
  FakePresenters& owner_;
  std::shared_ptr<FakeShowState> state_;
};

class FakePresentation : public presenter::Presentation {
 public:
  FakePresentation(FakePresenters& owner, std::shared_ptr<FakeShowState> state)
      : owner_(owner), state_(std::move(state)) {}
  // Keeps only the file name, so a full path ending in talk.pptx gives "talk.pptx". It does not
  // check the quit flag.
  std::string Name() override { return std::filesystem::path(state_->opened).filename().string(); }
  int SlidesCount() override { return owner_.slides; }
  // Writes the text "png of slide N" to the file. The path is appended to owner_.exports only
  // after the write succeeds, so tests can count real exports.
  void ExportSlide(int index, const std::string& path, const std::string& filter) override {
    CheckAlive(*state_);
    if (index < 1 || index > owner_.slides) throw std::runtime_error("Slide index out of range");
    if (filter != "PNG") throw std::runtime_error("Unknown filter");
    std::ofstream out(path, std::ios::binary);
    if (!out) throw std::runtime_error("Cannot write " + path);
    out << "png of slide " << index;
    owner_.exports.push_back(path);
  }
  // Every run restarts at slide 1, click 0.
  void RunSlideShow() override {
    CheckAlive(*state_);
    state_->running = true;
    state_->slide = 1;
    state_->click = 0;
  }
  // A window exists only after RunSlideShow. OpenPresentation clears running, so a newly opened
  // file needs another run first.
  std::unique_ptr<presenter::SlideShowView> SlideShowWindowView() override {
    if (!state_->running) throw std::runtime_error("No slide show window");
    return std::make_unique<FakeView>(owner_, state_);
  }

 private:
  FakePresenters& owner_;
  std::shared_ptr<FakeShowState> state_;
};

class FakeApp : public presenter::PresentationApp {
 public:
  FakeApp(FakePresenters& owner, std::shared_ptr<FakeShowState> state)
      : owner_(owner), state_(std::move(state)) {}
  void SetVisible(bool) override { CheckAlive(*state_); }
  void OpenPresentation(const std::string& path, bool, bool, bool) override {
    CheckAlive(*state_);
    // The message text "Cannot open <path>" is what the service tests expect as the answer to a
    // failed start.
    if (!std::filesystem::is_regular_file(path)) throw std::runtime_error("Cannot open " + path);
    state_->opened = path;
    state_->running = false;
  }
  std::unique_ptr<presenter::Presentation> ActivePresentation() override {
    CheckAlive(*state_);
    if (state_->opened.empty()) throw std::runtime_error("No active presentation");
    return std::make_unique<FakePresentation>(owner_, state_);
  }
  std::string Version() override { return owner_.version; }
  // With fail_quit set, this throws and leaves the state alive and usable.
  void Quit() override {
    if (owner_.fail_quit) throw std::runtime_error("Quit refused");
    state_->quit = true;
  }

 private:
  FakePresenters& owner_;
  std::shared_ptr<FakeShowState> state_;
};

}  // namespace

// A failing create throws before creates is counted. Later Creates reuse the existing state, so
// they reach the running show until it has quit.
std::unique_ptr<presenter::PresentationApp> FakePresenters::Create() {
  if (fail_create) throw std::runtime_error("Class not registered");
  ++creates;
  if (!state || state->quit) state = std::make_shared<FakeShowState>();
  return std::make_unique<FakeApp>(*this, state);
}

}  // namespace temberlo::test_support
