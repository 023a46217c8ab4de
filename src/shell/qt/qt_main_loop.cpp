#include "shell/qt/qt_main_loop.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QObject>
#include <mutex>
#include <utility>

namespace temberlo {

// Other threads wake the loop through this; the receiver is cleared, under the lock, before it goes away.
struct QtMainLoop::WakeupTarget {
  std::mutex lock;
  QObject* receiver = nullptr;  // guarded by lock
  QtMainLoop* loop = nullptr;   // guarded by lock
};

QtMainLoop::QtMainLoop(MainThreadQueue& queue, std::uint16_t port, NotificationArea notification_area,
                       std::function<std::vector<std::string>()> resolve)
    : queue_(queue),
      receiver_(std::make_unique<QObject>()),
      wakeup_target_(std::make_shared<WakeupTarget>()) {
  // The window hides into the tray and message boxes come and go: none of that ends the program.
  QApplication::setQuitOnLastWindowClosed(false);
  TForm2Setup setup;
  setup.port = port;
  setup.resolve = std::move(resolve);
  setup.end_loop = [this] { queue_.RequestQuit(); };
  setup.notification_area = notification_area;
  form_ = std::make_unique<TForm2>(std::move(setup));

  wakeup_target_->receiver = receiver_.get();
  wakeup_target_->loop = this;
  queue_.SetWakeup([target = wakeup_target_] {
    std::lock_guard guard(target->lock);
    if (target->receiver == nullptr) return;
    // A queued call: posting is safe from any thread, and the call runs on the receiver's (main) thread.
    QMetaObject::invokeMethod(
        target->receiver, [loop = target->loop] { loop->Pump(); }, Qt::QueuedConnection);
  });
  // Falling idle, in the main loop or a nested one, also runs what is queued.
  if (auto* dispatcher = QAbstractEventDispatcher::instance()) {
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, receiver_.get(),
                     [this] { Pump(); });
  }
}

QtMainLoop::~QtMainLoop() {
  {
    std::lock_guard guard(wakeup_target_->lock);
    wakeup_target_->receiver = nullptr;
  }
  queue_.SetWakeup(nullptr);
  form_.reset();
  // Deleting the receiver drops the calls still posted to it and its idle connection.
  receiver_.reset();
}

void QtMainLoop::Run() {
  // Work that arrived before the loop, and a quit asked for before it, are seen on its first turn.
  QMetaObject::invokeMethod(
      receiver_.get(), [this] { Pump(); }, Qt::QueuedConnection);
  form_->show();
  form_->raise();
  form_->activateWindow();
  QApplication::exec();
  queue_.RunPending();
}

void QtMainLoop::Pump() {
  // Work that spins an event loop of its own must not start the next item inside it; the outer call
  // goes on with the queue when that work returns.
  if (!pumping_) {
    pumping_ = true;
    queue_.RunPending();
    pumping_ = false;
  }
  if (queue_.QuitRequested()) QCoreApplication::exit(0);
}

}  // namespace temberlo
