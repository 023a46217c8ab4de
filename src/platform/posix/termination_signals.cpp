/*
 * Turns SIGINT, SIGTERM and SIGHUP into calls of a callback on a watcher thread that collects them
 * with sigwait; the destructor stops that thread.
 */
#include "platform/termination_signals.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <thread>

namespace temberlo::platform {

struct TerminationSignals::State {
  sigset_t signals{};
  std::atomic<bool> ending{false};
  std::thread watcher;
};

TerminationSignals::TerminationSignals(std::function<void()> on_signal) : state_(std::make_unique<State>()) {
  sigemptyset(&state_->signals);
  sigaddset(&state_->signals, SIGINT);
  sigaddset(&state_->signals, SIGTERM);
  sigaddset(&state_->signals, SIGHUP);
  // Blocking the signals lets sigwait receive them; threads that this thread creates afterwards
  // inherit the mask.
  pthread_sigmask(SIG_BLOCK, &state_->signals, nullptr);
  // A client that goes away mid-answer must not end the program.
  signal(SIGPIPE, SIG_IGN);
  State* state = state_.get();
  state->watcher = std::thread([state, on_signal = std::move(on_signal)] {
    for (;;) {
      int received = 0;
      if (sigwait(&state->signals, &received) != 0) continue;
      if (state->ending) return;
      on_signal();
    }
  });
}

TerminationSignals::~TerminationSignals() {
  // ending is set before the wake-up SIGTERM is sent, so the watcher returns instead of calling
  // on_signal.
  state_->ending = true;
  pthread_kill(state_->watcher.native_handle(), SIGTERM);
  state_->watcher.join();
}

}  // namespace temberlo::platform
