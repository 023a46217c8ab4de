// The seam to the PowerPoint backend (Windows). Its folder (powerpoint/) defines these functions in the
// Windows build; otherwise absent/powerpoint_backend_absent.cpp does, saying that the backend is missing.
#pragma once

#include <memory>

#include "presenter/presentation_app.h"

namespace temberlo::presenter {

// Whether this program contains the backend.
bool PowerPointBackendBuilt();
// Whether an application registers itself as "PowerPoint.Application" on this machine.
bool PowerPointInstalled();
// The backend's factory; throws std::runtime_error when the backend is not built.
std::unique_ptr<PresentationAppFactory> CreatePowerPointAppFactory();

}  // namespace temberlo::presenter
