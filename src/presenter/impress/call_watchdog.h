// A bound on the time a call into the office may take. The calling thread arms the watchdog before the
// call and disarms it after; when the bound passes first, the watchdog's own thread runs the expiry
// action (which kills the office, so that the hanging call returns with an error) and remembers what
// was being done, for the message the caller then raises.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace temberlo::presenter::impress {

class CallWatchdog {
 public:
  // `on_expiry` runs on the watchdog's thread; it must not call into the office.
  explicit CallWatchdog(std::function<void()> on_expiry);
  ~CallWatchdog();
  CallWatchdog(const CallWatchdog&) = delete;
  CallWatchdog& operator=(const CallWatchdog&) = delete;

  // Starts a bounded call; `what` says what is being done ("moving to the next effect").
  void Arm(std::chrono::milliseconds bound, std::string what);
  void Disarm();
  // What timed out since the last Clear, and its bound; nullopt when nothing did.
  std::optional<std::pair<std::string, std::chrono::milliseconds>> Expired() const;
  void Clear();

 private:
  void Run(std::stop_token stop);

  std::function<void()> on_expiry_;
  mutable std::mutex lock_;  // guards the fields below
  std::condition_variable_any changed_;
  bool armed_ = false;
  std::chrono::steady_clock::time_point deadline_;
  std::chrono::milliseconds bound_{0};
  std::string what_;
  std::optional<std::pair<std::string, std::chrono::milliseconds>> expired_;
  std::jthread thread_;  // last: starts after the fields above exist, stops before they go
};

// Arms a watchdog for the lifetime of a scope.
class BoundedCall {
 public:
  BoundedCall(CallWatchdog& watchdog, std::chrono::milliseconds bound, std::string what)
      : watchdog_(watchdog) {
    watchdog_.Arm(bound, std::move(what));
  }
  ~BoundedCall() { watchdog_.Disarm(); }
  BoundedCall(const BoundedCall&) = delete;
  BoundedCall& operator=(const BoundedCall&) = delete;

 private:
  CallWatchdog& watchdog_;
};

}  // namespace temberlo::presenter::impress
