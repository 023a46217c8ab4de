// One office with at most one open presentation and its slide show, driven as the presentation
// service drives an application: open, start the show, step, jump, read where it stands, export slides,
// quit. Objects handed out earlier refer to the office, document and show by number; a number that no
// longer names the current one fails with a message. Every member runs on the thread that drives the
// office, and every call into the office is bounded in time (OfficeConnection::Bounded).
#pragma once

#include <chrono>
#include <com/sun/star/drawing/XDrawPages.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/presentation/XPresentation2.hpp>
#include <com/sun/star/presentation/XSlideShowController.hpp>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "presenter/impress/click_map.h"
#include "presenter/impress/office_connection.h"

namespace temberlo::presenter::impress {

class ShowControl {
 public:
  explicit ShowControl(ImpressOptions options) : office_(std::move(options)) {}
  ~ShowControl();  // ends the office
  ShowControl(const ShowControl&) = delete;
  ShowControl& operator=(const ShowControl&) = delete;

  // The application: Start makes sure the office runs and answers the office's number.
  std::uint64_t Start();
  void CheckOffice(std::uint64_t office) const;
  void Open(std::uint64_t office, const std::filesystem::path& path);
  std::uint64_t ActiveDocument(std::uint64_t office);  // fails when nothing is open
  void Quit();
  int ProcessId() const { return office_.ProcessId(); }

  // The open presentation.
  std::string Name(std::uint64_t document);
  int SlidesCount(std::uint64_t document);
  void Export(std::uint64_t document, int slide, const std::filesystem::path& image,
              const std::string& filter);
  void Run(std::uint64_t document);
  std::uint64_t ActiveShow(std::uint64_t document);  // fails when no show runs

  // The running show; slides counted from 1.
  void Next(std::uint64_t show);
  void GotoSlide(std::uint64_t show, int slide);
  void ShowWholeSlide(std::uint64_t show);
  int SlideNumber(std::uint64_t show);
  int ClickIndex(std::uint64_t show);
  int ClickCount(std::uint64_t show);

 private:
  struct Position {
    int slide = 0;  // page index
    int click = 0;
    bool operator==(const Position&) const = default;
  };

  void DropStale();  // forgets a document of an office that went away
  void RequireDocument(std::uint64_t document);
  void RequireShow(std::uint64_t show);
  void CloseDocument();   // ends its show and closes it (inside a bounded call)
  void EndShow();         // ends the show, if one runs (inside a bounded call)
  void WaitUntilReady();  // the document has loaded and the office is idle
  bool StartShowOnce();   // starts the show; false when it does not come alive
  // Where the show stands, from the office and the listener.
  Position Actual();
  // Whether the show has done what it was asked: the slide entered last has started its main
  // sequence, and after its last click the effects have ended. A step before that would only cut the
  // running effect short.
  bool Finished(const ShowEvents& events) const;
  // The show moves a moment after a step returns. A step therefore records where it sent the show;
  // status reads answer that place until the show has got there, and the next step waits for it.
  void Expect(const Position& target, const ShowEvents& before, bool enters_slide);
  // Whether the show has reported anything for the last step yet.
  bool Answered(const ShowEvents& events) const;
  bool Arrived(const Position& actual);  // no step is under way (any more)
  Position Reported();                   // where the show is, or is going after our last step
  // Waits (within bounds) until the last step has arrived and the show has settled.
  void Settle();
  std::string ShowEndedText() const;

  OfficeConnection office_;
  std::uint64_t next_number_ = 0;  // numbers documents and shows, never reused

  std::uint64_t office_epoch_ = 0;  // the office epoch the fields below belong to
  std::uint64_t document_ = 0;      // 0: nothing open
  std::string name_;
  int slide_count_ = 0;
  std::uint64_t loads_before_ = 0;  // document load events counted before it was loaded
  css::uno::Reference<css::frame::XModel> model_;
  css::uno::Reference<css::drawing::XDrawPages> pages_;
  css::uno::Reference<css::presentation::XPresentation2> presentation_;
  ClickMap clicks_;
  bool clicks_read_ = false;

  struct Pending {
    Position target;
    ShowEvents before;          // what the listener had seen before the step
    bool enters_slide = false;  // the step enters a slide (and so reports a transition)
    std::chrono::steady_clock::time_point deadline;
  };
  std::optional<Pending> pending_;  // the last step, until the show has got there

  std::uint64_t show_ = 0;   // 0: no show
  bool show_ended_ = false;  // the show was ended on the server itself
  css::uno::Reference<css::presentation::XSlideShowController> controller_;
  rtl::Reference<ShowListener> listener_;
};

}  // namespace temberlo::presenter::impress
