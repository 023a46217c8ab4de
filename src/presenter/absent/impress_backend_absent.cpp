// The Impress seam of a build without the LibreOffice backend.
#include <stdexcept>

#include "presenter/impress_backend.h"

namespace temberlo::presenter {

bool ImpressBackendBuilt() { return false; }

bool ImpressInstalled() { return false; }

std::unique_ptr<PresentationAppFactory> CreateImpressAppFactory() {
  throw std::runtime_error(
      "This build of the station has no LibreOffice Impress backend; use the presenter \"simulated\" or "
      "\"auto\"");
}

}  // namespace temberlo::presenter
