// The PowerPoint seam of a build without the PowerPoint backend (every build but Windows).
#include <stdexcept>

#include "presenter/powerpoint_backend.h"

namespace temberlo::presenter {

bool PowerPointBackendBuilt() { return false; }

bool PowerPointInstalled() { return false; }

std::unique_ptr<PresentationAppFactory> CreatePowerPointAppFactory() {
  throw std::runtime_error(
      "This build of the station has no PowerPoint backend (it is part of the Windows build); use the "
      "presenter \"simulated\" or \"auto\"");
}

}  // namespace temberlo::presenter
