// Opening, showing, stepping and exporting a presentation in the office.
#include "presenter/impress/show_control.h"

#include <algorithm>
#include <com/sun/star/awt/XWindow.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/document/MacroExecMode.hpp>
#include <com/sun/star/document/UpdateDocMode.hpp>
#include <com/sun/star/drawing/XDrawPagesSupplier.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/presentation/XPresentationSupplier.hpp>
#include <com/sun/star/util/CloseVetoException.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <thread>

#include "presenter/impress/presentation_files.h"

namespace temberlo::presenter::impress {
namespace {

using css::uno::Any;
using css::uno::Reference;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

void Close(const Reference<css::uno::XInterface>& document) {
  Reference<css::util::XCloseable> closeable(document, UNO_QUERY);
  if (closeable.is()) {
    try {
      closeable->close(true);
      return;
    } catch (const css::util::CloseVetoException&) {
      // Someone holds on to it; disposing ends it all the same.
    }
  }
  Reference<css::lang::XComponent> component(document, UNO_QUERY);
  if (component.is()) component->dispose();
}

}  // namespace

ShowControl::~ShowControl() {
  try {
    Quit();
  } catch (...) {
    // Ending the office at exit must not throw; the process is killed by its own destructor.
  }
}

std::uint64_t ShowControl::Start() {
  office_.Ensure();
  DropStale();
  return office_.Epoch();
}

void ShowControl::CheckOffice(std::uint64_t office) const {
  if (!office_.Connected()) throw std::runtime_error(office_.NotRunningText());
  if (office != office_.Epoch()) {
    throw std::runtime_error("This LibreOffice Impress session has ended; start the presentation again");
  }
}

void ShowControl::DropStale() {
  if (office_epoch_ == office_.Epoch()) return;
  // Releasing proxies of a bridge that is gone costs nothing and calls nobody.
  listener_.clear();
  controller_.clear();
  presentation_.clear();
  pages_.clear();
  model_.clear();
  clicks_ = ClickMap();
  clicks_read_ = false;
  document_ = 0;
  show_ = 0;
  show_ended_ = false;
  pending_.reset();
  office_epoch_ = office_.Epoch();
}

void ShowControl::RequireDocument(std::uint64_t document) {
  if (!office_.Connected()) throw std::runtime_error(office_.NotRunningText());
  DropStale();
  if (document == 0 || document != document_) {
    throw std::runtime_error("That presentation is no longer open in LibreOffice Impress");
  }
}

void ShowControl::RequireShow(std::uint64_t show) {
  if (!office_.Connected()) throw std::runtime_error(office_.NotRunningText());
  DropStale();
  if (show == 0 || show != show_) throw std::runtime_error("That slide show is no longer running");
  if (show_ended_) throw std::runtime_error(ShowEndedText());
}

std::string ShowControl::ShowEndedText() const {
  return "The slide show of " + name_ + " was ended on the presentation machine; start it again";
}

void ShowControl::Open(std::uint64_t office, const std::filesystem::path& path) {
  CheckOffice(office);
  CheckPresentationFile(path);
  DropStale();
  const std::string file = path.filename().string();
  office_.Bounded("opening " + file, office_.Options().open_bound, [&] {
    office_.Handler().TakeReport();
    const std::uint64_t loads_before = office_.DocumentEvents().Loads();
    const auto arguments = Properties({
        Property("ReadOnly", Any(true)),
        Property("Hidden", Any(false)),
        Property("MacroExecutionMode", Any(css::document::MacroExecMode::NEVER_EXECUTE)),
        Property("UpdateDocMode", Any(css::document::UpdateDocMode::NO_UPDATE)),
        Property("InteractionHandler", Any(Reference<css::task::XInteractionHandler>(&office_.Handler()))),
    });
    Reference<css::frame::XComponentLoader> loader(office_.Desktop(), UNO_QUERY_THROW);
    const Reference<css::lang::XComponent> loaded =
        loader->loadComponentFromURL(FileUrl(path), "_blank", 0, arguments);
    if (!loaded.is()) {
      const std::string report = office_.Handler().TakeReport();
      throw std::runtime_error("Cannot open " + file +
                               ": LibreOffice Impress cannot read it as a presentation" +
                               (report.empty() ? "" : " (" + report + ")"));
    }
    Reference<css::lang::XServiceInfo> info(loaded, UNO_QUERY);
    Reference<css::presentation::XPresentationSupplier> supplier(loaded, UNO_QUERY);
    if (!info.is() || !supplier.is() ||
        !info->supportsService("com.sun.star.presentation.PresentationDocument")) {
      Close(loaded);
      throw std::runtime_error("Cannot open " + file + ": it is not a presentation");
    }
    // The new document is good: the previous one (and its show) goes.
    CloseDocument();
    model_.set(loaded, UNO_QUERY_THROW);
    pages_ = Reference<css::drawing::XDrawPagesSupplier>(loaded, UNO_QUERY_THROW)->getDrawPages();
    presentation_.set(supplier->getPresentation(), UNO_QUERY_THROW);
    slide_count_ = static_cast<int>(pages_->getCount());
    const std::filesystem::path opened = PathOfUrl(model_->getURL());
    name_ = opened.empty() ? file : opened.filename().string();
    loads_before_ = loads_before;
    document_ = ++next_number_;
  });
}

void ShowControl::CloseDocument() {
  EndShow();
  if (model_.is()) Close(model_);
  presentation_.clear();
  pages_.clear();
  model_.clear();
  clicks_ = ClickMap();
  clicks_read_ = false;
  document_ = 0;
}

void ShowControl::EndShow() {
  if (presentation_.is() && presentation_->isRunning()) presentation_->end();
  listener_.clear();
  controller_.clear();
  pending_.reset();
  show_ = 0;
  show_ended_ = false;
}

std::uint64_t ShowControl::ActiveDocument(std::uint64_t office) {
  CheckOffice(office);
  DropStale();
  if (document_ == 0) throw std::runtime_error("No presentation is open in LibreOffice Impress");
  return document_;
}

void ShowControl::Quit() {
  if (office_.Connected() && !office_.Lost()) {
    try {
      office_.Bounded("closing " + name_, office_.Options().call_bound, [&] { CloseDocument(); });
    } catch (const std::exception&) {
      // The office is ended below whatever happened to the document.
    }
  }
  office_.Quit();
  DropStale();
}

// The name and the slide count of a read-only document do not change: they are read once, at Open.
std::string ShowControl::Name(std::uint64_t document) {
  RequireDocument(document);
  return name_;
}

int ShowControl::SlidesCount(std::uint64_t document) {
  RequireDocument(document);
  return slide_count_;
}

void ShowControl::Export(std::uint64_t document, int slide, const std::filesystem::path& image,
                         const std::string& filter) {
  RequireDocument(document);
  CheckImageTarget(image, filter);
  office_.Bounded("exporting slide " + std::to_string(slide), office_.Options().export_bound, [&] {
    const sal_Int32 count = pages_->getCount();
    if (slide < 1 || slide > count) {
      throw std::runtime_error("Slide " + std::to_string(slide) + " does not exist; the presentation has " +
                               std::to_string(count) + " slides");
    }
    ExportPage(office_.Remote(),
               Reference<css::lang::XComponent>(pages_->getByIndex(slide - 1), UNO_QUERY_THROW), image,
               office_.Options().image_width);
  });
}

void ShowControl::WaitUntilReady() {
  // A show started while the office is still busy with the freshly loaded document never paints. Wait
  // for the document's load event, then until a call that needs the office's main thread has been
  // quick for a while.
  office_.DocumentEvents().WaitForLoadAfter(loads_before_, milliseconds(5000));
  const Reference<css::frame::XController> controller = model_->getCurrentController();
  const Reference<css::frame::XFrame> frame = controller.is() ? controller->getFrame() : nullptr;
  const Reference<css::awt::XWindow> window = frame.is() ? frame->getContainerWindow() : nullptr;
  if (!window.is()) return;
  const auto deadline = Clock::now() + milliseconds(10000);
  auto quiet_since = Clock::now();
  while (Clock::now() < deadline) {
    const auto before = Clock::now();
    window->getPosSize();
    const auto after = Clock::now();
    if (after - before > milliseconds(3)) {
      quiet_since = after;
    } else if (after - quiet_since >= milliseconds(250)) {
      return;
    }
    std::this_thread::sleep_for(milliseconds(10));
  }
}

bool ShowControl::StartShowOnce() {
  presentation_->start();
  Reference<css::presentation::XSlideShowController> controller;
  const auto deadline = Clock::now() + milliseconds(5000);
  while (!(controller.is() && controller->isRunning())) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(milliseconds(10));
    if (!controller.is()) controller = presentation_->getController();
  }
  // A listener added before the show has set itself up is dropped without a word; give it a moment,
  // and add it again when the probe below hears nothing at all.
  std::this_thread::sleep_for(milliseconds(100));
  rtl::Reference<ShowListener> listener = new ShowListener(clicks_.nodes);
  const Reference<css::presentation::XSlideShowListener> as_listener(listener.get());
  controller->addSlideShowListener(as_listener);
  for (int probe = 0; probe < 2; ++probe) {
    // A live show answers a jump to its first slide by settling on it within a few hundred ms; a show
    // that started too early only reports the transition's start.
    const ShowEvents before = listener->Now();
    controller->gotoSlideIndex(0);
    if (listener->WaitFor(
            [&](const ShowEvents& now) { return now.transitions > before.transitions && now.settled; },
            milliseconds(2000))) {
      controller_ = controller;
      listener_ = listener;
      return true;
    }
    if (listener->Now().count > before.count) return false;
    controller->addSlideShowListener(as_listener);
  }
  return false;
}

void ShowControl::Run(std::uint64_t document) {
  RequireDocument(document);
  office_.Bounded("starting the slide show of " + name_, office_.Options().show_bound, [&] {
    EndShow();
    WaitUntilReady();
    if (!clicks_read_) {
      clicks_ = ReadClickMap(pages_);
      clicks_read_ = true;
    }
    const Reference<css::beans::XPropertySet> settings(presentation_, UNO_QUERY_THROW);
    settings->setPropertyValue("IsFullScreen", Any(true));
    settings->setPropertyValue("IsEndless", Any(false));
    settings->setPropertyValue("FirstPage", Any(rtl::OUString()));
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (StartShowOnce()) {
        show_ = ++next_number_;
        show_ended_ = false;
        return;
      }
      // Started too early after all: end it and wait for the office to settle before trying again.
      EndShow();
      std::this_thread::sleep_for(milliseconds(1000));
      WaitUntilReady();
    }
    throw std::runtime_error("The slide show of " + name_ +
                             " did not start: LibreOffice Impress did not show it");
  });
}

std::uint64_t ShowControl::ActiveShow(std::uint64_t document) {
  RequireDocument(document);
  if (show_ == 0) throw std::runtime_error("No slide show of " + name_ + " is running");
  if (show_ended_) throw std::runtime_error(ShowEndedText());
  return show_;
}

ShowControl::Position ShowControl::Actual() {
  // A show that has ended (Esc on the server) leaves a controller that answers -1.
  const int slide = static_cast<int>(controller_->getCurrentSlideIndex());
  if (slide < 0 || !presentation_.is()) {
    show_ended_ = true;
    throw std::runtime_error(ShowEndedText());
  }
  const ShowEvents events = listener_->Now();
  const int count = clicks_.CountOf(slide);
  const int click = events.animations_ended ? count
                    : events.slide == slide ? std::min(events.click, count)
                                            : 0;
  return Position{.slide = slide, .click = click};
}

bool ShowControl::Finished(const ShowEvents& events) const {
  return events.settled &&
         (events.animations_ended || events.slide < 0 || events.click < clicks_.CountOf(events.slide));
}

bool ShowControl::Arrived(const Position& actual) {
  if (!pending_) return true;
  const ShowEvents events = listener_->Now();
  if ((Answered(events) && actual == pending_->target) || Clock::now() >= pending_->deadline) {
    pending_.reset();
    return true;
  }
  return false;
}

ShowControl::Position ShowControl::Reported() {
  if (pending_ && Clock::now() < pending_->deadline) {
    // Until the show answers our last step, there is nothing new to ask the office.
    if (!Answered(listener_->Now())) return pending_->target;
  }
  const Position actual = Actual();
  return Arrived(actual) ? actual : pending_->target;
}

void ShowControl::Settle() {
  // After a step of ours: until the show has got where it was sent (or the bound passed).
  while (!Arrived(Actual())) {
    const std::uint64_t seen = listener_->Now().count;
    listener_->WaitFor([&](const ShowEvents& events) { return events.count > seen; },
                       std::chrono::duration_cast<milliseconds>(pending_->deadline - Clock::now()));
  }
  // Otherwise (someone stepped it on the server): until the slide it shows has settled.
  listener_->WaitFor([&](const ShowEvents& events) { return Finished(events); }, milliseconds(2000));
}

bool ShowControl::Answered(const ShowEvents& events) const {
  // Until the new slide's transition has been reported, the flags still describe the slide before.
  return events.count > pending_->before.count && Finished(events) &&
         (!pending_->enters_slide || events.transitions > pending_->before.transitions);
}

void ShowControl::Expect(const Position& target, const ShowEvents& before, bool enters_slide) {
  pending_ = Pending{.target = target,
                     .before = before,
                     .enters_slide = enters_slide,
                     .deadline = Clock::now() + milliseconds(2000)};
}

void ShowControl::Next(std::uint64_t show) {
  RequireShow(show);
  office_.Bounded("moving to the next effect", office_.Options().call_bound, [&] {
    Settle();
    const Position now = Actual();
    Position target{.slide = now.slide, .click = now.click + 1};
    if (now.click >= clicks_.CountOf(now.slide)) {
      const sal_Int32 next = controller_->getNextSlideIndex();
      if (next < 0) return;  // the last click of the last slide: the show stays where it is
      target = Position{.slide = static_cast<int>(next), .click = 0};
    }
    const ShowEvents before = listener_->Now();
    controller_->gotoNextEffect();
    Expect(target, before, target.slide != now.slide);
  });
}

void ShowControl::GotoSlide(std::uint64_t show, int slide) {
  RequireShow(show);
  office_.Bounded("going to slide " + std::to_string(slide), office_.Options().call_bound, [&] {
    const sal_Int32 count = pages_->getCount();
    if (slide < 1 || slide > count) {
      throw std::runtime_error("Slide " + std::to_string(slide) + " does not exist; the presentation has " +
                               std::to_string(count) + " slides");
    }
    Settle();
    Actual();  // fails when the show has ended
    const ShowEvents before = listener_->Now();
    controller_->gotoSlideIndex(slide - 1);
    Expect(Position{.slide = slide - 1, .click = 0}, before, /*enters_slide=*/true);
  });
}

void ShowControl::ShowWholeSlide(std::uint64_t show) {
  RequireShow(show);
  office_.Bounded("showing the whole slide", office_.Options().call_bound, [&] {
    Settle();
    const Position now = Actual();
    const int count = clicks_.CountOf(now.slide);
    if (now.click >= count) return;
    // Each call starts the next effect and finishes the one still running.
    const ShowEvents before = listener_->Now();
    for (int click = now.click; click < count; ++click) controller_->gotoNextEffect();
    Expect(Position{.slide = now.slide, .click = count}, before, /*enters_slide=*/false);
  });
}

int ShowControl::SlideNumber(std::uint64_t show) {
  RequireShow(show);
  return office_.Bounded("reading the slide number", office_.Options().call_bound,
                         [&] { return Reported().slide + 1; });
}

int ShowControl::ClickIndex(std::uint64_t show) {
  RequireShow(show);
  return office_.Bounded("reading the click", office_.Options().call_bound, [&] { return Reported().click; });
}

int ShowControl::ClickCount(std::uint64_t show) {
  RequireShow(show);
  return office_.Bounded("counting the clicks", office_.Options().call_bound,
                         [&] { return clicks_.CountOf(Reported().slide); });
}

}  // namespace temberlo::presenter::impress
