// The objects the office calls back: an interaction handler that refuses every dialog, a watch on the
// bridge that notices a dead office, a counter of document events, and the slide show's listener that
// follows the clicks. The office calls them on the bridge's threads; they only record what happened
// under their own lock and never call back into the office.
#pragma once

#include <atomic>
#include <chrono>
#include <com/sun/star/document/XDocumentEventListener.hpp>
#include <com/sun/star/lang/XEventListener.hpp>
#include <com/sun/star/presentation/XSlideShowListener.hpp>
#include <com/sun/star/task/XInteractionHandler.hpp>
#include <condition_variable>
#include <cppuhelper/implbase1.hxx>
#include <functional>
#include <mutex>
#include <rtl/ref.hxx>
#include <string>
#include <unordered_map>

#include "presenter/impress/uno_runtime.h"

namespace temberlo::presenter::impress {

// Answers every request of the office (an error box, a filter choice, a password) with "abort", so
// that no dialog waits on the projector's screen, and remembers what was asked.
class AbortingInteractionHandler : public cppu::WeakImplHelper1<css::task::XInteractionHandler> {
 public:
  void SAL_CALL handle(const css::uno::Reference<css::task::XInteractionRequest>& request) override;
  // What the office reported last since the last call, such as "an error occurred during file opening".
  std::string TakeReport();

 private:
  std::mutex lock_;  // guards report_
  std::string report_;
};

// Notices when the bridge to the office goes away (the office ended or crashed).
class BridgeWatch : public cppu::WeakImplHelper1<css::lang::XEventListener> {
 public:
  void SAL_CALL disposing(const css::lang::EventObject& source) override;
  bool Lost() const { return lost_; }

 private:
  std::atomic<bool> lost_{false};
};

// Counts the documents' "OnLoad" events (a loaded document has finished its start-up work).
class DocumentEventCounter : public cppu::WeakImplHelper1<css::document::XDocumentEventListener> {
 public:
  void SAL_CALL documentEventOccured(const css::document::DocumentEvent& event) override;
  void SAL_CALL disposing(const css::lang::EventObject& source) override;
  std::uint64_t Loads() const;
  // Waits until more than `seen` loads were counted; false when `bound` passed first.
  bool WaitForLoadAfter(std::uint64_t seen, std::chrono::milliseconds bound) const;

 private:
  mutable std::mutex lock_;  // guards loads_
  mutable std::condition_variable changed_;
  std::uint64_t loads_ = 0;
};

// Where an animation node of the main sequences belongs: its slide (0-based page index) and, for a
// click-triggered node, its click (1-based).
struct ClickNode {
  int slide = 0;
  int click = 0;
};
// Click-triggered nodes by the address of their proxy (the bridge keeps one proxy per remote object
// while we hold a reference to it).
using ClickNodes = std::unordered_map<const void*, ClickNode>;

// What the slide show engine told us last.
struct ShowEvents {
  std::uint64_t count = 0;        // every event, so that waiting can tell that something happened
  std::uint64_t transitions = 0;  // slides entered
  // The slide entered last has started its main sequence or has shown all its effects; until then a
  // step would only cut its start short. A show that started too early never gets there.
  bool settled = false;
  int slide = -1;                 // slide of the last click-triggered node begun; -1 after a transition
  int click = 0;                  // that node's click; 0 after a transition
  bool animations_ended = false;  // the current slide shows all its effects
  bool paused = false;            // the end screen after the last slide
};

// The slide show's listener. The node table is set before the listener is added to the show.
class ShowListener : public cppu::WeakImplHelper1<css::presentation::XSlideShowListener> {
 public:
  explicit ShowListener(ClickNodes nodes) : nodes_(std::move(nodes)) {}

  void SAL_CALL beginEvent(const css::uno::Reference<css::animations::XAnimationNode>& node) override;
  void SAL_CALL endEvent(const css::uno::Reference<css::animations::XAnimationNode>& node) override;
  void SAL_CALL repeat(const css::uno::Reference<css::animations::XAnimationNode>& node,
                       sal_Int32 repeat) override;
  void SAL_CALL paused() override;
  void SAL_CALL resumed() override;
  void SAL_CALL slideTransitionStarted() override;
  void SAL_CALL slideTransitionEnded() override;
  void SAL_CALL slideAnimationsEnded() override;
  void SAL_CALL slideEnded(sal_Bool reverse) override;
  void SAL_CALL hyperLinkClicked(const rtl::OUString& link) override;
  void SAL_CALL disposing(const css::lang::EventObject& source) override;

  ShowEvents Now() const;
  // Waits until `done` holds for the events; false when `bound` passed first.
  bool WaitFor(const std::function<bool(const ShowEvents&)>& done, std::chrono::milliseconds bound) const;

 private:
  void Record(const std::function<void(ShowEvents&)>& change);

  const ClickNodes nodes_;
  mutable std::mutex lock_;  // guards events_
  mutable std::condition_variable changed_;
  ShowEvents events_;
};

}  // namespace temberlo::presenter::impress
