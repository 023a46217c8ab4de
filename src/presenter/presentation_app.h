// The presentation application as the slide-show service drives it: an interface that mirrors, member
// for member, the application's object model. Intermediate objects are fetched afresh for each call.
// Every member may throw std::runtime_error carrying the application's message.
#pragma once

#include <memory>
#include <string>

namespace temberlo::presenter {

// The view of a running slide show (SlideShowWindow.View).
class SlideShowView {
 public:
  virtual ~SlideShowView() = default;
  virtual void Next() = 0;
  virtual void GotoSlide(int index) = 0;   // 1-based; outside 1..count fails
  virtual void GotoClick(int index) = 0;   // -2: show the current slide fully built
  virtual int SlideNumber() = 0;           // Slide.SlideNumber, 1-based
  virtual int GetClickIndex() = 0;
  virtual int GetClickCount() = 0;
};

// An open presentation (ActivePresentation).
class Presentation {
 public:
  virtual ~Presentation() = default;
  virtual std::string Name() = 0;          // the file name with its extension
  virtual int SlidesCount() = 0;           // Slides.Count
  // Slides.Item(index).Export(path, filter): writes slide `index` (1-based) as an image file.
  virtual void ExportSlide(int index, const std::string& path, const std::string& filter) = 0;
  virtual void RunSlideShow() = 0;         // SlideShowSettings.Run
  virtual std::unique_ptr<SlideShowView> SlideShowWindowView() = 0;  // SlideShowWindow.View
};

// The application object.
class PresentationApp {
 public:
  virtual ~PresentationApp() = default;
  virtual void SetVisible(bool visible) = 0;
  // Presentations.Open(path, read-only, untitled, with window); the file becomes the active one.
  virtual void OpenPresentation(const std::string& path, bool read_only, bool untitled, bool with_window) = 0;
  virtual std::unique_ptr<Presentation> ActivePresentation() = 0;
  virtual std::string Version() = 0;       // a decimal number as text, such as "16.0"
  virtual void Quit() = 0;
};

enum class Backend { kAuto, kImpress, kSimulated, kPowerPoint };

// Creates application objects of the backend chosen at start-up. Create fails with std::runtime_error
// and a message when the application cannot be started.
class PresentationAppFactory {
 public:
  virtual ~PresentationAppFactory() = default;
  virtual std::unique_ptr<PresentationApp> Create() = 0;
  virtual std::string BackendName() const = 0;
};

}  // namespace temberlo::presenter
