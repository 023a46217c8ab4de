// The call watchdog's thread.
#include "presenter/impress/call_watchdog.h"

namespace temberlo::presenter::impress {

// thread_ is constructed last because it is declared last, so Run only starts once on_expiry_, the
// lock and the fields it reads exist.
CallWatchdog::CallWatchdog(std::function<void()> on_expiry)
    : on_expiry_(std::move(on_expiry)), thread_([this](std::stop_token stop) { Run(stop); }) {}

CallWatchdog::~CallWatchdog() {
  // request_stop wakes the stop-token waits in Run; the jthread destructor then joins the thread
  // before the fields are destroyed.
  thread_.request_stop();
  changed_.notify_all();
}

void CallWatchdog::Arm(std::chrono::milliseconds bound, std::string what) {
  {
    std::lock_guard guard(lock_);
    armed_ = true;
    bound_ = bound;
    // The deadline is measured on the steady clock, so changes to the wall clock do not move it.
    deadline_ = std::chrono::steady_clock::now() + bound;
    what_ = std::move(what);
  }
  changed_.notify_all();
}

void CallWatchdog::Disarm() {
  {
    std::lock_guard guard(lock_);
    armed_ = false;
  }
  changed_.notify_all();
}

std::optional<std::pair<std::string, std::chrono::milliseconds>> CallWatchdog::Expired() const {
  std::lock_guard guard(lock_);
  return expired_;
}

void CallWatchdog::Clear() {
  std::lock_guard guard(lock_);
  expired_.reset();
}

void CallWatchdog::Run(std::stop_token stop) {
  std::unique_lock guard(lock_);
  while (!stop.stop_requested()) {
    if (!armed_) {
      changed_.wait(guard, stop, [this] { return armed_; });
      continue;
    }
    // The deadline is copied so that a re-Arm during the wait counts as a change and restarts the
    // wait on the new deadline, instead of firing on the old one.
    const auto deadline = deadline_;
    if (changed_.wait_until(guard, stop, deadline,
                            [this, deadline] { return !armed_ || deadline_ != deadline; })) {
      continue;  // disarmed or re-armed in time
    }
    if (stop.stop_requested()) break;
    // Disarming first makes one Arm fire at most once. The lock is released around on_expiry_ so
    // that Arm, Disarm and Expired are not blocked while it runs.
    armed_ = false;
    expired_.emplace(what_, bound_);
    guard.unlock();
    on_expiry_();
    guard.lock();
  }
}

}  // namespace temberlo::presenter::impress
