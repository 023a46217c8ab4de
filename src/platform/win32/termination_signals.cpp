// Ctrl+C, Ctrl+Break, closing the console window, logging off and shutting down reach the program as
// console control events, which the system delivers on a thread of its own.
#include "platform/termination_signals.h"

#include <windows.h>

#include <mutex>

namespace temberlo::platform {

namespace {

// The one instance's callback; the control handler is a plain function.
std::mutex handler_lock;  // guards current_callback
std::function<void()>* current_callback = nullptr;
HANDLE ended_event = nullptr;

BOOL WINAPI OnControlEvent(DWORD event) {
  {
    std::lock_guard guard(handler_lock);
    if (current_callback == nullptr) return FALSE;
    (*current_callback)();
  }
  // For these the system ends the process as soon as the handler returns: give the program the time
  // to stop in order first.
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    ::WaitForSingleObject(ended_event, 4000);
  }
  return TRUE;
}

}  // namespace

struct TerminationSignals::State {
  std::function<void()> on_signal;
};

TerminationSignals::TerminationSignals(std::function<void()> on_signal) : state_(std::make_unique<State>()) {
  state_->on_signal = std::move(on_signal);
  {
    std::lock_guard guard(handler_lock);
    current_callback = &state_->on_signal;
    if (ended_event == nullptr) ended_event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  ::SetConsoleCtrlHandler(&OnControlEvent, TRUE);
}

TerminationSignals::~TerminationSignals() {
  ::SetConsoleCtrlHandler(&OnControlEvent, FALSE);
  std::lock_guard guard(handler_lock);
  current_callback = nullptr;
  if (ended_event != nullptr) ::SetEvent(ended_event);
}

}  // namespace temberlo::platform
