// The main loop: the window toolkit's where there is a desktop, otherwise a plain work-queue loop that
// lists the addresses on stdout.
#pragma once

#include <cstdint>

#include "base/main_thread.h"

namespace temberlo {

struct MainLoopOptions {
  bool headless = false;
  std::uint16_t port = 8081;
};

// Runs until the queue is asked to quit.
void RunMainLoop(MainThreadQueue& queue, const MainLoopOptions& options);

// The loop with the window and the tray icon, where the program was built with a window toolkit and a
// display can be opened. Returns false, having run nothing, where it cannot; the caller then runs headless.
bool RunWindowLoop(MainThreadQueue& queue, std::uint16_t port);

// The headless loop alone.
void RunHeadlessLoop(MainThreadQueue& queue, std::uint16_t port);

}  // namespace temberlo
