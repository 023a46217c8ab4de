#include "shell/main_loop.h"

namespace temberlo {

void RunMainLoop(MainThreadQueue& queue, const MainLoopOptions& options) { RunHeadlessLoop(queue, options.port); }

}  // namespace temberlo
