#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTextEdit>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/main_thread.h"
#include "shell/qt/form2.h"
#include "shell/qt/qt_main_loop.h"
#include "shell/qt/station_icon.h"

// Fontconfig keeps a cache for the life of the process, which the leak checker of sanitizer builds
// would otherwise report.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace temberlo {
namespace {

using Lines = std::vector<std::string>;
using std::chrono_literals::operator""ms;

void EnsureApplication() {
  if (QApplication::instance() != nullptr) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "shell_qt_tests";
  static char* argv[] = {name, nullptr};
  // Never destroyed: Qt's own globals may be gone by the time static objects are.
  static QApplication* application = new QApplication(argc, argv);
  (void)application;
}

// The test's side of the loop: a thread of its own that reaches the window only through the queue, the
// way request threads reach the main thread.
class Driver {
 public:
  explicit Driver(MainThreadQueue& queue) : queue_(queue) {}

  template <typename Work>
  auto OnMain(Work work) -> decltype(work()) {
    if constexpr (std::is_void_v<decltype(work())>) {
      queue_.Synchronize(work);
    } else {
      decltype(work()) result{};
      queue_.Synchronize([&] { result = work(); });
      return result;
    }
  }

  bool WaitFor(const std::function<bool()>& condition) {
    for (int i = 0; i < 500; ++i) {
      if (OnMain(condition)) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

 private:
  MainThreadQueue& queue_;
};

struct LoopSetup {
  std::uint16_t port = 8081;
  NotificationArea notification_area = NotificationArea::kPresent;
  std::function<Lines()> resolve = [] { return Lines{"192.168.1.5"}; };
};

// Who ends the loop: the script (by "Exit" or a quit request), or the test once the script is done.
enum class Ending { kByScript, kAfterScript };

// Runs the loop on this (the main) thread and `script` on a driver thread, and checks that the loop ends
// as `ending` says. A loop still running after ten seconds is ended and reported.
void RunLoop(const LoopSetup& setup, Ending ending,
             const std::function<void(Driver&, TForm2&, MainThreadQueue&)>& script) {
  EnsureApplication();
  MainThreadQueue queue;
  QtMainLoop loop(queue, setup.port, setup.notification_area, setup.resolve);
  std::atomic<bool> timed_out{false};
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [&] {
    timed_out = true;
    queue.RequestQuit();
  });
  watchdog.start(10000);
  Driver driver(queue);
  std::atomic<bool> loop_ended{false};
  std::thread thread([&] {
    try {
      script(driver, loop.Form(), queue);
    } catch (const std::exception& failure) {
      ADD_FAILURE() << "the script failed: " << failure.what();
    }
    if (ending == Ending::kByScript) {
      for (int i = 0; i < 500 && !loop_ended; ++i) std::this_thread::sleep_for(10ms);
      EXPECT_TRUE(loop_ended) << "the script should have ended the loop";
    } else {
      EXPECT_FALSE(loop_ended) << "the loop ended before the script was done";
    }
    queue.RequestQuit();
  });
  loop.Run();
  loop_ended = true;
  // Releases a script that still waits for the main thread.
  queue.Shutdown();
  thread.join();
  EXPECT_FALSE(timed_out) << "the loop did not end";
}

void ClickTray(TForm2& form) { emit form.TrayIcon1->activated(QSystemTrayIcon::Trigger); }

TEST(QtWindowTest, FirstActivationHidesTheWindowAndFillsTheListOnce) {
  struct Case {
    std::uint16_t port;
    Lines addresses;
    Lines expected;
  } cases[] = {
      {.port = 80, .addresses = {"192.168.1.5"}, .expected = {"http://localhost", "http://192.168.1.5"}},
      {.port = 8080,
       .addresses = {"10.0.0.2", "192.168.1.5"},
       .expected = {"http://localhost:8080", "http://10.0.0.2:8080", "http://192.168.1.5:8080"}},
      // A host name that resolves only to a loopback address.
      {.port = 8081,
       .addresses = {"127.0.1.1"},
       .expected = {"http://localhost:8081", "http://127.0.1.1:8081"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    std::atomic<int> lookups{0};
    LoopSetup setup{.port = c.port, .resolve = [&] {
                      ++lookups;
                      return c.addresses;
                    }};
    RunLoop(setup, Ending::kAfterScript, [&](Driver& driver, TForm2& form, MainThreadQueue&) {
      ASSERT_TRUE(driver.WaitFor([&] { return !form.isVisible() && !form.Links().empty(); }));
      EXPECT_EQ(driver.OnMain([&] { return form.Links(); }), c.expected);
      EXPECT_EQ(driver.OnMain([&] { return form.TrayIcon1->toolTip().toStdString(); }), "Brevold Temberlo");

      // Showing the window from the tray activates it again, but the list is not rebuilt. (The offscreen
      // platform does not activate a window twice, so the second activation is sent here.)
      driver.OnMain([&] { ClickTray(form); });
      ASSERT_TRUE(driver.WaitFor([&] { return form.isVisible(); }));
      driver.OnMain([&] {
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(&form, &activate);
      });
      EXPECT_TRUE(driver.OnMain([&] { return form.isVisible(); }));
      EXPECT_EQ(lookups, 1);
    });
  }
}

TEST(QtWindowTest, HideCloseAndEnterHideTheWindowOnlyExitEndsTheLoop) {
  RunLoop({}, Ending::kByScript, [&](Driver& driver, TForm2& form, MainThreadQueue& queue) {
    ASSERT_TRUE(driver.WaitFor([&] { return !form.isVisible() && !form.Links().empty(); }));
    const std::vector<std::pair<const char*, std::function<void()>>> hiders = {
        {"Hide", [&] { form.Button2->click(); }},
        {"close", [&] { EXPECT_FALSE(form.close()); }},
        {"Enter",
         [&] {
           form.Memo1->setFocus();
           QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
           QApplication::sendEvent(form.Memo1, &enter);
         }},
    };
    for (const auto& [name, hide] : hiders) {
      SCOPED_TRACE(name);
      driver.OnMain([&] { ClickTray(form); });
      ASSERT_TRUE(driver.WaitFor([&] { return form.isVisible(); }));
      driver.OnMain(hide);
      EXPECT_TRUE(driver.WaitFor([&] { return !form.isVisible(); }));
      // The loop still serves the queue and nobody asked it to end.
      EXPECT_FALSE(queue.QuitRequested());
    }
    driver.OnMain([&] { form.Button1->click(); });
  });
}

TEST(QtWindowTest, QueuedWorkRunsWhileTheErrorBoxIsOpenAndTheLoopGoesOn) {
  LoopSetup setup{.resolve = []() -> Lines { throw std::runtime_error("Host not found"); }};
  RunLoop(setup, Ending::kByScript, [&](Driver& driver, TForm2& form, MainThreadQueue& queue) {
    // Each of these calls is work for the main thread, done while the box is open.
    ASSERT_TRUE(driver.WaitFor(
        [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; }));
    driver.OnMain([&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      EXPECT_EQ(box->windowTitle().toStdString(), "Brevold Temberlo");
      EXPECT_EQ(box->text().toStdString(), "Host not found");
      EXPECT_EQ(form.Links(), Lines{"http://localhost:8081"});
      EXPECT_FALSE(form.isVisible());
      box->accept();
    });
    ASSERT_TRUE(driver.WaitFor([] { return QApplication::activeModalWidget() == nullptr; }));
    driver.OnMain([&] { ClickTray(form); });
    EXPECT_TRUE(driver.WaitFor([&] { return form.isVisible(); }));
    // The way a termination signal ends the program.
    queue.RequestQuit();
  });
}

TEST(QtWindowTest, AQuitRequestEndsTheLoopWhileTheErrorBoxIsOpen) {
  LoopSetup setup{.resolve = []() -> Lines { throw std::runtime_error("Host not found"); }};
  RunLoop(setup, Ending::kByScript, [&](Driver& driver, TForm2&, MainThreadQueue& queue) {
    ASSERT_TRUE(driver.WaitFor([] { return QApplication::activeModalWidget() != nullptr; }));
    queue.RequestQuit();
  });
}

TEST(QtWindowTest, WithoutANotificationAreaTheWindowGoesToTheTaskbarAndSaysSo) {
  LoopSetup setup{.notification_area = NotificationArea::kMissing};
  RunLoop(setup, Ending::kByScript, [&](Driver& driver, TForm2& form, MainThreadQueue&) {
    ASSERT_TRUE(driver.WaitFor([&] { return form.isMinimized() && !form.Links().empty(); }));
    EXPECT_TRUE(driver.OnMain(
        [&] { return form.isVisible() && form.TrayNote != nullptr && form.TrayNote->isVisible(); }));
    driver.OnMain([&] { form.showNormal(); });
    ASSERT_TRUE(driver.WaitFor([&] { return !form.isMinimized(); }));
    driver.OnMain([&] { form.Button2->click(); });
    EXPECT_TRUE(driver.WaitFor([&] { return form.isMinimized() && form.isVisible(); }));
    driver.OnMain([&] { form.Button1->click(); });
  });
}

TEST(StationIconTest, OrangeFrameAroundFourColouredPie) {
  const QImage icon = DrawStationIcon(16);
  ASSERT_EQ(icon.size(), QSize(16, 16));
  const QColor frame = icon.pixelColor(2, 8);
  EXPECT_GT(frame.red(), 200);
  EXPECT_GT(frame.green(), 100);
  EXPECT_LT(frame.blue(), 60);
  EXPECT_EQ(icon.pixelColor(0, 8).alpha(), 0) << "outside the sheet is transparent";
  // One pixel inside each quarter of the pie, around its centre.
  const QColor slices[] = {icon.pixelColor(10, 8), icon.pixelColor(10, 11), icon.pixelColor(6, 11),
                           icon.pixelColor(6, 8)};
  for (int i = 0; i < 4; ++i) {
    for (int j = i + 1; j < 4; ++j) EXPECT_NE(slices[i].rgb(), slices[j].rgb()) << i << " and " << j;
  }
}

}  // namespace
}  // namespace temberlo
