// The choice of the presentation application's backend.
#include "presenter/presenter_factory.h"

#include <cstdlib>

#include "presenter/impress_backend.h"
#include "presenter/powerpoint_backend.h"
#include "presenter/simulated/simulated_app.h"

namespace temberlo::presenter {
namespace {

// A variable counts as set only when it exists and is not empty, so "DISPLAY=" with nothing after
// it reads as unset.
bool EnvironmentSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

}  // namespace

std::optional<Backend> ParseBackend(std::string_view text) {
  if (text == "auto") return Backend::kAuto;
  if (text == "impress") return Backend::kImpress;
  if (text == "simulated") return Backend::kSimulated;
  if (text == "powerpoint") return Backend::kPowerPoint;
  return std::nullopt;
}

std::string_view BackendText(Backend backend) {
  switch (backend) {
    case Backend::kAuto:
      return "auto";
    case Backend::kImpress:
      return "impress";
    case Backend::kSimulated:
      return "simulated";
    case Backend::kPowerPoint:
      return "powerpoint";
  }
  // Reached only for a value outside the four enumerators, such as one cast from an integer; such
  // a value maps to "auto".
  return "auto";
}

BackendEnvironment DetectBackendEnvironment() {
  BackendEnvironment environment;
  environment.impress_built = ImpressBackendBuilt();
  // Installation is probed only when the backend is built. A build without it never queries the
  // machine and reports it as not installed.
  environment.impress_installed = environment.impress_built && ImpressInstalled();
  environment.display_available = EnvironmentSet("DISPLAY") || EnvironmentSet("WAYLAND_DISPLAY");
  environment.powerpoint_built = PowerPointBackendBuilt();
  environment.powerpoint_installed = environment.powerpoint_built && PowerPointInstalled();
  return environment;
}

Backend ResolveAutoBackend(const BackendEnvironment& environment, std::string& reason) {
  reason.clear();
  const char* why = nullptr;
  // A usable PowerPoint is taken ahead of Impress, and the display is not checked for it.
  if (environment.powerpoint_built && environment.powerpoint_installed) return Backend::kPowerPoint;
  // This reason appears only when Impress is not in the build. If both backends are built and
  // PowerPoint is missing, the Impress checks below decide instead.
  if (environment.powerpoint_built && !environment.impress_built) {
    why = "PowerPoint is not installed (nothing is registered as \"PowerPoint.Application\")";
  } else if (!environment.impress_built) {
    why = "this build has no LibreOffice Impress backend";
  } else if (!environment.impress_installed) {
    why = "LibreOffice Impress is not installed";
  } else if (!environment.display_available) {
    why = "no display is available (neither DISPLAY nor WAYLAND_DISPLAY is set)";
  } else {
    return Backend::kImpress;
  }
  reason =
      std::string("Slide shows use the built-in stand-in, which shows nothing on the screen: ") + why + ".";
  return Backend::kSimulated;
}

std::unique_ptr<PresentationAppFactory> CreatePresentationAppFactory(Backend backend, std::string& warning) {
  warning.clear();
  // Only "auto" can fill `warning`; a backend named explicitly leaves it empty.
  if (backend == Backend::kAuto) backend = ResolveAutoBackend(DetectBackendEnvironment(), warning);
  if (backend == Backend::kImpress) return CreateImpressAppFactory();
  if (backend == Backend::kPowerPoint) return CreatePowerPointAppFactory();
  // kSimulated ends here, and so does any value not caught by the two checks above.
  return CreateSimulatedAppFactory();
}

}  // namespace temberlo::presenter
