// The stand-in application: its objects, the state of its shows and the slide export.
#include "presenter/simulated/simulated_app.h"

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/text.h"
#include "presenter/simulated/deck_reader.h"
#include "presenter/simulated/slide_image.h"
#include "presenter/simulated/utf8_path.h"

namespace temberlo::presenter {
namespace {

// Writes `content` to `path` through a temporary file beside it, so that a reader never sees half
// an image and a failed write leaves any earlier image in place.
void ReplaceFile(const std::string& path, const std::string& content) {
  // The counter is shared by all calls, so concurrent exports to the same path write to different
  // temporaries.
  static std::atomic<unsigned> counter{0};
  const std::filesystem::path target = PathFromUtf8(path);
  std::filesystem::path temporary = target;
  // For example, "slide3.png" is first written as "slide3.png.tmp1".
  temporary += ".tmp" + std::to_string(++counter);
  auto fail = [&](const std::string& reason) {
    std::error_code ignored;  // the temporary file may not even exist
    std::filesystem::remove(temporary, ignored);
    throw std::runtime_error("Cannot write the image \"" + FileNameOf(path) + "\": " + reason);
  };
  {
    // errno is cleared so a stale value is not reported. A stream that fails without setting errno
    // gets the fixed message instead.
    errno = 0;
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) fail(errno != 0 ? std::generic_category().message(errno) : "the file cannot be created");
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Closing flushes the buffer, so checking the stream afterwards also catches failed buffered
    // writes.
    out.close();
    if (!out) fail("the file cannot be written");
  }
  std::error_code error;
  // std::filesystem::rename replaces an existing image at the target.
  std::filesystem::rename(temporary, target, error);
  if (error) fail(error.message());
}

// One open presentation and the state of its slide show.
struct OpenDeck {
  std::string name;
  Deck deck;
  bool show_running = false;
  // The slide and click fields matter only while show_running is set. RunSlideShow resets them.
  int slide = 1;  // 1-based
  int click = 0;

  int SlideCount() const { return static_cast<int>(deck.slides.size()); }
  // Requires `slide` to be in 1..SlideCount(). ReadDeck refuses decks without slides, so slide 1
  // always exists.
  int ClickCount() const { return deck.slides[static_cast<size_t>(slide - 1)].click_count; }
};

// The running application; every object of it shares this state and its lock.
struct AppState {
  std::mutex mutex;
  bool quit = false;  // guarded by `mutex`, as is everything below
  bool visible = false;
  // Shared pointers let presentations and views keep their deck after Quit empties this list.
  std::vector<std::shared_ptr<OpenDeck>> presentations;  // the last one is the active presentation

  void CheckRunning() const {
    if (quit) throw std::runtime_error("The presentation application has quit");
  }
};

using Lock = std::lock_guard<std::mutex>;

class SimulatedView : public SlideShowView {
 public:
  SimulatedView(std::shared_ptr<AppState> app, std::shared_ptr<OpenDeck> deck)
      : app_(std::move(app)), deck_(std::move(deck)) {}

  // Remaining clicks are used up before the slide advances. On the last click of the last slide
  // nothing changes. For example, a first slide with 2 clicks goes through click 1, click 2, then
  // slide 2 at click 0.
  void Next() override {
    Lock lock(app_->mutex);
    OpenDeck& show = Show();
    if (show.click < show.ClickCount()) {
      ++show.click;
    } else if (show.slide < show.SlideCount()) {
      ++show.slide;
      show.click = 0;
    }
  }

  void GotoSlide(int index) override {
    Lock lock(app_->mutex);
    OpenDeck& show = Show();
    if (index < 1 || index > show.SlideCount()) {
      throw std::runtime_error("GotoSlide: slide " + std::to_string(index) + " is out of range (1 to " +
                               std::to_string(show.SlideCount()) + ")");
    }
    show.slide = index;
    show.click = 0;
  }

  void GotoClick(int index) override {
    Lock lock(app_->mutex);
    OpenDeck& show = Show();
    // -2 stands for the fully built slide; with 3 clicks it becomes click 3.
    if (index == -2) index = show.ClickCount();
    if (index < 0 || index > show.ClickCount()) {
      throw std::runtime_error("GotoClick: click " + std::to_string(index) + " is out of range (0 to " +
                               std::to_string(show.ClickCount()) + ")");
    }
    show.click = index;
  }

  int SlideNumber() override {
    Lock lock(app_->mutex);
    return Show().slide;
  }

  int GetClickIndex() override {
    Lock lock(app_->mutex);
    return Show().click;
  }

  int GetClickCount() override {
    Lock lock(app_->mutex);
    return Show().ClickCount();
  }

 private:
  // The show, checked to be running; the caller holds the lock.
  OpenDeck& Show() {
    app_->CheckRunning();
    // show_running is cleared only by Quit, so outstanding views fail from then on.
    if (!deck_->show_running) throw std::runtime_error("The slide show of \"" + deck_->name + "\" has ended");
    return *deck_;
  }

  std::shared_ptr<AppState> app_;
  std::shared_ptr<OpenDeck> deck_;
};

class SimulatedPresentation : public Presentation {
 public:
  SimulatedPresentation(std::shared_ptr<AppState> app, std::shared_ptr<OpenDeck> deck)
      : app_(std::move(app)), deck_(std::move(deck)) {}

  std::string Name() override {
    Lock lock(app_->mutex);
    app_->CheckRunning();
    return deck_->name;
  }

  int SlidesCount() override {
    Lock lock(app_->mutex);
    app_->CheckRunning();
    return deck_->SlideCount();
  }

  void ExportSlide(int index, const std::string& path, const std::string& filter) override {
    int count;
    std::string title;
    {
      Lock lock(app_->mutex);
      app_->CheckRunning();
      count = deck_->SlideCount();
      if (index < 1 || index > count) {
        throw std::runtime_error("Slides.Item: slide " + std::to_string(index) + " is out of range (1 to " +
                                 std::to_string(count) + ")");
      }
      // The title is copied while the lock is held; only the copy is used after the lock is
      // released.
      title = deck_->deck.slides[static_cast<size_t>(index - 1)].title;
    }
    // The index is checked before the filter, so a bad index is reported first.
    if (!EqualsIgnoreCase(filter, "PNG")) {
      throw std::runtime_error("Export: the filter \"" + filter + "\" is not supported");
    }
    // Drawing and writing need no lock: the deck's content never changes once it is open.
    ReplaceFile(path, RenderSlidePng(index, count, title));
  }

  // Running the show again restarts it at slide 1, click 0.
  void RunSlideShow() override {
    Lock lock(app_->mutex);
    app_->CheckRunning();
    deck_->show_running = true;
    deck_->slide = 1;
    deck_->click = 0;
  }

  std::unique_ptr<SlideShowView> SlideShowWindowView() override {
    Lock lock(app_->mutex);
    app_->CheckRunning();
    if (!deck_->show_running) {
      throw std::runtime_error("SlideShowWindow: no slide show of \"" + deck_->name + "\" is running");
    }
    // The view shares this deck's state, so it follows later changes made through other objects.
    return std::make_unique<SimulatedView>(app_, deck_);
  }

 private:
  std::shared_ptr<AppState> app_;
  std::shared_ptr<OpenDeck> deck_;
};

class SimulatedApp : public PresentationApp {
 public:
  explicit SimulatedApp(std::shared_ptr<AppState> app) : app_(std::move(app)) {}

  void SetVisible(bool visible) override {
    Lock lock(app_->mutex);
    app_->CheckRunning();
    app_->visible = visible;
  }

  void OpenPresentation(const std::string& path, bool /*read_only*/, bool /*untitled*/,
                        bool /*with_window*/) override {
    {
      Lock lock(app_->mutex);
      // Checked early so that an application that has quit does not read the file.
      app_->CheckRunning();
    }
    // The file is read without the lock; the state is only touched once it has been read.
    auto deck = std::make_shared<OpenDeck>();
    deck->deck = ReadDeck(path);
    deck->name = FileNameOf(path);
    Lock lock(app_->mutex);
    // Checked again because Quit may run while the file is being read; the read deck is then
    // dropped.
    app_->CheckRunning();
    // Opening the same file twice adds a second entry, and that entry becomes the active
    // presentation.
    app_->presentations.push_back(std::move(deck));
  }

  std::unique_ptr<Presentation> ActivePresentation() override {
    Lock lock(app_->mutex);
    app_->CheckRunning();
    if (app_->presentations.empty()) throw std::runtime_error("ActivePresentation: no presentation is open");
    return std::make_unique<SimulatedPresentation>(app_, app_->presentations.back());
  }

  std::string Version() override {
    Lock lock(app_->mutex);
    app_->CheckRunning();
    return "16.0";
  }

  // Quitting twice throws, as CheckRunning runs first.
  void Quit() override {
    Lock lock(app_->mutex);
    app_->CheckRunning();
    app_->quit = true;
    // Shows are ended before the list is cleared, because views and presentations still hold their
    // decks.
    for (const auto& deck : app_->presentations) deck->show_running = false;
    app_->presentations.clear();
  }

 private:
  std::shared_ptr<AppState> app_;
};

class SimulatedAppFactory : public PresentationAppFactory {
 public:
  // While the current application runs, every object created shares its state. After Quit, the
  // next Create starts a fresh state.
  std::unique_ptr<PresentationApp> Create() override {
    Lock lock(mutex_);
    bool start_new = current_ == nullptr;
    if (!start_new) {
      // The factory lock is taken before the application lock.
      Lock app_lock(current_->mutex);
      start_new = current_->quit;
    }
    if (start_new) current_ = std::make_shared<AppState>();
    return std::make_unique<SimulatedApp>(current_);
  }

  std::string BackendName() const override { return "simulated"; }

 private:
  std::mutex mutex_;
  std::shared_ptr<AppState> current_;  // guarded by `mutex_`
};

}  // namespace

std::unique_ptr<PresentationAppFactory> CreateSimulatedAppFactory() {
  return std::make_unique<SimulatedAppFactory>();
}

}  // namespace temberlo::presenter
