// The window loop of a build without a window toolkit: there is none, so the program runs headless.
#include "shell/main_loop.h"

namespace temberlo {

bool RunWindowLoop(MainThreadQueue& /*queue*/, std::uint16_t /*port*/) { return false; }

}  // namespace temberlo
