// The window loop where the program is built with Qt: used when a display can be opened.
#include <QApplication>
#include <QSystemTrayIcon>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/local_addresses.h"
#include "shell/address_lines.h"
#include "shell/main_loop.h"
#include "shell/qt/qt_main_loop.h"

namespace temberlo {

namespace {

bool Named(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

// The display servers to try, in order, ending with the one that needs no display, so that a display
// that cannot be opened is noticed instead of ending the process.
std::string PlatformsToTry() {
  std::string platforms;
  if (Named("WAYLAND_DISPLAY")) platforms += "wayland;";
  if (Named("DISPLAY")) platforms += "xcb;";
  return platforms + "offscreen";
}

}  // namespace

namespace {
bool RunQtWindowLoop(MainThreadQueue& queue, std::uint16_t port) {
  if (!Named("DISPLAY") && !Named("WAYLAND_DISPLAY")) return false;
  // Qt keeps references to these for the application's lifetime.
  std::string program = "temberlo";
  std::string platform_option = "-platform";
  std::string platforms = PlatformsToTry();
  std::vector<char*> arguments{program.data()};
  const bool chosen_here = !Named("QT_QPA_PLATFORM");
  if (chosen_here) {
    arguments.push_back(platform_option.data());
    arguments.push_back(platforms.data());
  }
  arguments.push_back(nullptr);
  int argument_count = static_cast<int>(arguments.size()) - 1;
  QApplication application(argument_count, arguments.data());
  if (chosen_here && QGuiApplication::platformName() == "offscreen") {
    std::fprintf(stderr, "temberlo: the display cannot be opened; running without a window\n");
    return false;
  }
  std::string error;
  for (const auto& line : FillLinks(port, error, platform::HostIPv4Addresses))
    std::printf("%s\n", line.c_str());
  std::fflush(stdout);

  const NotificationArea area =
      QSystemTrayIcon::isSystemTrayAvailable() ? NotificationArea::kPresent : NotificationArea::kMissing;
  if (area == NotificationArea::kMissing) {
    std::fprintf(stderr, "temberlo: the desktop has no notification area; the window stays on the taskbar\n");
  }
  QtMainLoop loop(queue, port, area, platform::HostIPv4Addresses);
  loop.Run();
  return true;
}
}  // namespace

}  // namespace temberlo

// The entry that the program looks up after loading this module.
extern "C" __attribute__((visibility("default"))) bool temberlo_run_window_loop(temberlo::MainThreadQueue* queue,
                                                                                std::uint16_t port) {
  return temberlo::RunQtWindowLoop(*queue, port);
}
