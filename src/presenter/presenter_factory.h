// Choosing the presentation application at start-up: the backend named on the command line, or for
// "auto" the best one this machine can run.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "presenter/presentation_app.h"

namespace temberlo::presenter {

// "auto", "impress", "simulated" or "powerpoint" (exactly, lower case); nullopt for anything else.
std::optional<Backend> ParseBackend(std::string_view text);

// The command-line name of a backend.
std::string_view BackendText(Backend backend);

// What decides "auto", gathered from the machine; a separate value so the choice can be tested.
struct BackendEnvironment {
  bool impress_built = false;      // this program was built with the LibreOffice backend
  bool impress_installed = false;  // LibreOffice Impress is installed on this machine
  bool display_available = false;  // DISPLAY or WAYLAND_DISPLAY is set
  bool powerpoint_built = false;      // this program was built with the PowerPoint backend (Windows)
  bool powerpoint_installed = false;  // "PowerPoint.Application" is registered on this machine
};
BackendEnvironment DetectBackendEnvironment();

// The backend "auto" stands for in `environment` (kPowerPoint where it is built and installed, else
// kImpress or kSimulated). When it falls back to the stand-in, `reason` tells why, as a sentence for
// the console.
Backend ResolveAutoBackend(const BackendEnvironment& environment, std::string& reason);

// The factory of application objects for `backend`. For kAuto the backend is chosen as
// ResolveAutoBackend does on this machine, and `warning` receives the reason when the stand-in is
// taken (otherwise it is cleared). Throws std::runtime_error when `backend` is kImpress or kPowerPoint
// and this program was built without that backend. A factory that cannot start its application fails later,
// in Create().
std::unique_ptr<PresentationAppFactory> CreatePresentationAppFactory(Backend backend, std::string& warning);

}  // namespace temberlo::presenter
