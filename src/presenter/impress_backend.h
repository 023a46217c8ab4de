// The seam to the LibreOffice Impress backend. Its folder (impress/) defines these functions when it
// is built; otherwise absent/impress_backend_absent.cpp does, saying that the backend is missing.
#pragma once

#include <memory>

#include "presenter/presentation_app.h"

namespace temberlo::presenter {

// Whether this program contains the backend.
bool ImpressBackendBuilt();
// Whether LibreOffice Impress is installed where the backend would start it.
bool ImpressInstalled();
// The backend's factory; throws std::runtime_error when the backend is not built.
std::unique_ptr<PresentationAppFactory> CreateImpressAppFactory();

}  // namespace temberlo::presenter
