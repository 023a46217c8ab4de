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

// The headless loop alone.
void RunHeadlessLoop(MainThreadQueue& queue, std::uint16_t port);

}  // namespace temberlo
