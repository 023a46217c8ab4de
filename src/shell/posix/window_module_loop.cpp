// The window loop of a build with the window toolkit: the window lives in a module beside the program,
// loaded only when a display is named, so that the headless station never maps the toolkit.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/data_folder.h"
#include "shell/main_loop.h"

namespace temberlo {

namespace {

bool Named(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

}  // namespace

bool RunWindowLoop(MainThreadQueue& queue, std::uint16_t port) {
  if (!Named("DISPLAY") && !Named("WAYLAND_DISPLAY")) return false;
  const std::filesystem::path module =
      std::filesystem::path(platform::ExecutablePath()).parent_path() / "temberlo-window.so";
  // The module stays loaded until the process ends: the toolkit keeps threads and handlers of its own.
  void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::fprintf(stderr, "temberlo: no window (%s); running headless\n", ::dlerror());
    return false;
  }
  using Entry = bool (*)(MainThreadQueue*, std::uint16_t);
  auto entry = reinterpret_cast<Entry>(::dlsym(handle, "temberlo_run_window_loop"));
  if (entry == nullptr) {
    std::fprintf(stderr, "temberlo: the window module %s is unusable; running headless\n", module.c_str());
    return false;
  }
  return entry(&queue, port);
}

}  // namespace temberlo
