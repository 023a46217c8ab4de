// The PowerPoint backend: every member of the object model is called by name through IDispatch, on the
// thread that created the application (the main thread, in its single-threaded apartment). The
// intermediate objects of a path (Presentations, Slides, SlideShowSettings, SlideShowWindow, Slide)
// are fetched for each call and released at its end.
#include <objbase.h>

#include "presenter/powerpoint/dispatch.h"
#include "presenter/powerpoint_backend.h"

namespace temberlo::presenter {

namespace {

using powerpoint::Argument;
using powerpoint::DispatchObject;

constexpr wchar_t kProgId[] = L"PowerPoint.Application";

class PowerPointView : public SlideShowView {
 public:
  explicit PowerPointView(DispatchObject view) : view_(std::move(view)) {}

  void Next() override { view_.Call(L"Next"); }
  void GotoSlide(int index) override { view_.Call(L"GotoSlide", {Argument::IntByReference(index)}); }
  void GotoClick(int index) override { view_.Call(L"GotoClick", {Argument::Int(index)}); }
  int SlideNumber() override { return view_.Object(L"Slide").GetInt(L"SlideNumber"); }
  int GetClickIndex() override { return view_.GetInt(L"GetClickIndex"); }
  int GetClickCount() override { return view_.GetInt(L"GetClickCount"); }

 private:
  DispatchObject view_;
};

class PowerPointPresentation : public Presentation {
 public:
  explicit PowerPointPresentation(DispatchObject presentation) : presentation_(std::move(presentation)) {}

  std::string Name() override { return presentation_.GetText(L"Name"); }
  int SlidesCount() override { return presentation_.Object(L"Slides").GetInt(L"Count"); }
  void ExportSlide(int index, const std::string& path, const std::string& filter) override {
    presentation_.Object(L"Slides")
        .Object(L"Item", {Argument::IntByReference(index)})
        .Call(L"Export", {Argument::Text(path), Argument::Text(filter)});
  }
  void RunSlideShow() override { presentation_.Object(L"SlideShowSettings").Call(L"Run"); }
  std::unique_ptr<SlideShowView> SlideShowWindowView() override {
    return std::make_unique<PowerPointView>(presentation_.Object(L"SlideShowWindow").Object(L"View"));
  }

 private:
  DispatchObject presentation_;
};

class PowerPointApp : public PresentationApp {
 public:
  explicit PowerPointApp(DispatchObject application) : application_(std::move(application)) {}

  void SetVisible(bool visible) override { application_.Put(L"Visible", Argument::Bool(visible)); }
  void OpenPresentation(const std::string& path, bool read_only, bool untitled, bool with_window) override {
    application_.Object(L"Presentations")
        .Call(L"Open", {Argument::Text(path), Argument::Bool(read_only), Argument::Bool(untitled),
                        Argument::Bool(with_window)});
  }
  std::unique_ptr<Presentation> ActivePresentation() override {
    return std::make_unique<PowerPointPresentation>(application_.Object(L"ActivePresentation"));
  }
  std::string Version() override { return application_.GetText(L"Version"); }
  void Quit() override { application_.Call(L"Quit"); }

 private:
  DispatchObject application_;
};

class PowerPointAppFactory : public PresentationAppFactory {
 public:
  std::unique_ptr<PresentationApp> Create() override {
    return std::make_unique<PowerPointApp>(DispatchObject::Create(kProgId));
  }
  // The service names it after a failed creation, as the system's message is followed by the ProgID.
  std::string BackendName() const override { return "PowerPoint.Application"; }
};

}  // namespace

bool PowerPointBackendBuilt() { return true; }

bool PowerPointInstalled() {
  CLSID class_id;
  return SUCCEEDED(::CLSIDFromProgID(kProgId, &class_id));
}

std::unique_ptr<PresentationAppFactory> CreatePowerPointAppFactory() {
  return std::make_unique<PowerPointAppFactory>();
}

}  // namespace temberlo::presenter
