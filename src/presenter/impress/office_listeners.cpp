// The office's call-backs.
#include "presenter/impress/office_listeners.h"

#include <com/sun/star/task/XInteractionAbort.hpp>
#include <com/sun/star/task/XInteractionRequest.hpp>

namespace temberlo::presenter::impress {

using css::uno::Reference;
using css::uno::UNO_QUERY;

void AbortingInteractionHandler::handle(const Reference<css::task::XInteractionRequest>& request) {
  // A null request is ignored and leaves the report unchanged.
  if (!request.is()) return;
  // The office calls this while our load call waits, on the thread that made that call.
  std::string report;
  css::uno::Exception problem;
  const css::uno::Any what = request->getRequest();
  // The report is the message of an exception request; when that is empty or the request is not an
  // exception, it is the request's type name.
  if (what >>= problem) report = FromUno(problem.Message);
  if (report.empty()) report = FromUno(what.getValueTypeName());
  {
    // Only the latest request's report is kept, guarded by the same lock as TakeReport.
    std::lock_guard guard(lock_);
    report_ = report;
  }
  const css::uno::Sequence<Reference<css::task::XInteractionContinuation>> choices =
      request->getContinuations();
  // The first abort choice is selected. When none is offered, the handler returns without choosing
  // anything.
  for (sal_Int32 i = 0; i < choices.getLength(); ++i) {
    Reference<css::task::XInteractionAbort> abort(choices[i], UNO_QUERY);
    if (abort.is()) {
      abort->select();
      return;
    }
  }
}

std::string AbortingInteractionHandler::TakeReport() {
  std::lock_guard guard(lock_);
  std::string report = std::move(report_);
  // The moved-from string is cleared explicitly, so the next take returns empty until a new
  // request arrives.
  report_.clear();
  return report;
}

// lost_ is what BridgeWatch reports through Lost() once the bridge is disposed.
void BridgeWatch::disposing(const css::lang::EventObject&) { lost_ = true; }

void DocumentEventCounter::documentEventOccured(const css::document::DocumentEvent& event) {
  // Only finished loads are counted, so a waiter can tell a document has loaded.
  if (event.EventName != "OnLoad") return;
  {
    std::lock_guard guard(lock_);
    ++loads_;
  }
  // Waiters are notified after the lock is released.
  changed_.notify_all();
}

void DocumentEventCounter::disposing(const css::lang::EventObject&) {}

std::uint64_t DocumentEventCounter::Loads() const {
  std::lock_guard guard(lock_);
  return loads_;
}

bool DocumentEventCounter::WaitForLoadAfter(std::uint64_t seen, std::chrono::milliseconds bound) const {
  std::unique_lock guard(lock_);
  // Returns true once the count passes `seen`, false when `bound` runs out first. For example,
  // with seen == 3 taken from Loads() before a load, the next OnLoad makes it 4 and the wait
  // returns true.
  return changed_.wait_for(guard, bound, [&] { return loads_ > seen; });
}

void ShowListener::Record(const std::function<void(ShowEvents&)>& change) {
  {
    std::lock_guard guard(lock_);
    // Every call-back bumps count, even those that change nothing else, so a waiter can detect
    // that any event arrived.
    ++events_.count;
    change(events_);
  }
  changed_.notify_all();
}

void ShowListener::beginEvent(const Reference<css::animations::XAnimationNode>& node) {
  // The map lookup happens outside the lock and keys on the node's raw address, which
  // ClickMap::held keeps valid.
  const auto found = nodes_.find(node.get());
  Record([&](ShowEvents& events) {
    // Any node beginning settles the slide, but only a known click node sets the slide and click
    // numbers.
    events.settled = true;
    if (found == nodes_.end()) return;
    events.slide = found->second.slide;
    events.click = found->second.click;
  });
}

void ShowListener::endEvent(const Reference<css::animations::XAnimationNode>&) {
  Record([](ShowEvents&) {});
}

void ShowListener::repeat(const Reference<css::animations::XAnimationNode>&, sal_Int32) {
  Record([](ShowEvents&) {});
}

void ShowListener::paused() {
  Record([](ShowEvents& events) { events.paused = true; });
}

void ShowListener::resumed() {
  Record([](ShowEvents& events) { events.paused = false; });
}

void ShowListener::slideTransitionStarted() {
  // A transition resets the state to an unknown slide (-1) and click 0, until a click node begins
  // or the slide's animations end.
  Record([](ShowEvents& events) {
    ++events.transitions;
    events.settled = false;
    events.slide = -1;
    events.click = 0;
    events.animations_ended = false;
    events.paused = false;
  });
}

void ShowListener::slideTransitionEnded() {
  Record([](ShowEvents&) {});
}

void ShowListener::slideAnimationsEnded() {
  // Settled without changing the slide or click, so the last values recorded for the slide stand.
  Record([](ShowEvents& events) {
    events.settled = true;
    events.animations_ended = true;
  });
}

void ShowListener::slideEnded(sal_Bool) {
  Record([](ShowEvents&) {});
}

void ShowListener::hyperLinkClicked(const rtl::OUString&) {
  Record([](ShowEvents&) {});
}

void ShowListener::disposing(const css::lang::EventObject&) {}

ShowEvents ShowListener::Now() const {
  std::lock_guard guard(lock_);
  return events_;
}

bool ShowListener::WaitFor(const std::function<bool(const ShowEvents&)>& done,
                           std::chrono::milliseconds bound) const {
  std::unique_lock guard(lock_);
  // The predicate is checked under the lock. The result is true when `done` holds, false when the
  // bound passes first.
  return changed_.wait_for(guard, bound, [&] { return done(events_); });
}

}  // namespace temberlo::presenter::impress
