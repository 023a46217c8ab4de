// The main loop with a window: Qt's event loop, which also runs the work that other threads hand to the
// main thread, when woken for it and whenever it falls idle, in nested loops (a message box) too.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/main_thread.h"
#include "shell/qt/form2.h"

class QObject;

namespace temberlo {

class QtMainLoop {
 public:
  // Needs a QApplication. Creates the window and its tray icon; "Exit" asks `queue` to quit.
  QtMainLoop(MainThreadQueue& queue, std::uint16_t port, NotificationArea notification_area,
             std::function<std::vector<std::string>()> resolve);
  QtMainLoop(const QtMainLoop&) = delete;
  QtMainLoop& operator=(const QtMainLoop&) = delete;
  ~QtMainLoop();

  // Shows the window and runs the event loop until the queue is asked to quit ("Exit", a signal).
  void Run();

  TForm2& Form() { return *form_; }

 private:
  struct WakeupTarget;

  // Runs the queued work; ends the event loop once the queue is asked to quit.
  void Pump();

  MainThreadQueue& queue_;
  std::unique_ptr<QObject> receiver_;  // posted calls to Pump land here, on the main thread
  std::shared_ptr<WakeupTarget> wakeup_target_;
  std::unique_ptr<TForm2> form_;
  bool pumping_ = false;
};

}  // namespace temberlo
