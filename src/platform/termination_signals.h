// Turning the system's requests to end the program (Ctrl+C, a service stop) into a call on a thread of
// our own, where it is safe to take locks.
#pragma once

#include <functional>
#include <memory>

namespace temberlo::platform {

class TerminationSignals {
 public:
  // Construct on the main thread before any other thread starts, so that every thread inherits the
  // blocked signals. `on_signal` runs on a watcher thread, once per signal.
  explicit TerminationSignals(std::function<void()> on_signal);
  ~TerminationSignals();
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace temberlo::platform
