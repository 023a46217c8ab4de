/*
 * Runs the window loop unless headless was asked for, and falls back to the headless loop when the
 * window loop returns false.
 */
#include "shell/main_loop.h"

namespace temberlo {

void RunMainLoop(MainThreadQueue& queue, const MainLoopOptions& options) {
  if (!options.headless && RunWindowLoop(queue, options.port)) return;
  RunHeadlessLoop(queue, options.port);
}

}  // namespace temberlo
