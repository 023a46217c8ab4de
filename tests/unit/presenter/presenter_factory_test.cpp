// Choosing the backend: command-line names and the rules of "auto".
#include "presenter/presenter_factory.h"

#include <gtest/gtest.h>

#include "presenter/impress_backend.h"

namespace temberlo::presenter {
namespace {

// Names are matched exactly: "Auto" and "PowerPoint" differ only in letter case and are refused,
// and a trailing blank is not trimmed, so "simulated " is refused too.
TEST(PresenterFactory, ParsesTheCommandLineNames) {
  const struct {
    const char* text;
    std::optional<Backend> backend;
  } cases[] = {
      {"auto", Backend::kAuto},
      {"impress", Backend::kImpress},
      {"simulated", Backend::kSimulated},
      {"Auto", std::nullopt},
      {"", std::nullopt},
      {"simulated ", std::nullopt},
      {"powerpoint", Backend::kPowerPoint},
      {"PowerPoint", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseBackend(c.text), c.backend);
    // For every accepted text, BackendText must give back that exact spelling, so parsing and
    // printing round-trip.
    if (c.backend) {
      EXPECT_EQ(BackendText(*c.backend), c.text);
    }
  }
}

// Impress needs all three of built, installed and a display; PowerPoint needs built and installed.
// Whenever a condition is missing, the simulated backend is chosen and the reason names that
// condition.
TEST(PresenterFactory, AutoTakesImpressOnlyWhenItCanShowSomething) {
  const struct {
    BackendEnvironment environment;
    Backend backend;
    const char* reason;
  } cases[] = {
      {{.impress_built = true, .impress_installed = true, .display_available = true}, Backend::kImpress, ""},
      {{.impress_built = false, .impress_installed = true, .display_available = true},
       Backend::kSimulated,
       "this build has no LibreOffice Impress backend"},
      {{.impress_built = true, .impress_installed = false, .display_available = true},
       Backend::kSimulated,
       "LibreOffice Impress is not installed"},
      {{.impress_built = true, .impress_installed = true, .display_available = false},
       Backend::kSimulated,
       "no display is available"},
      {{.powerpoint_built = true, .powerpoint_installed = true}, Backend::kPowerPoint, ""},
      {{.powerpoint_built = true, .powerpoint_installed = false}, Backend::kSimulated, "PowerPoint is not installed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    // The reason starts as "stale" so the test shows that ResolveAutoBackend clears it when it
    // picks a real backend, rather than leaving the old text.
    std::string reason = "stale";
    EXPECT_EQ(ResolveAutoBackend(c.environment, reason), c.backend);
    if (c.backend != Backend::kSimulated) {
      EXPECT_EQ(reason, "");
    } else {
      // For a fallback, the reason must contain the case's cause and also the fixed word that the
      // next check searches for.
      EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
      EXPECT_NE(reason.find("stand-in"), std::string::npos) << reason;
    }
  }
}

TEST(PresenterFactory, CreatesTheChosenBackend) {
  std::string warning = "stale";
  EXPECT_EQ(CreatePresentationAppFactory(Backend::kSimulated, warning)->BackendName(), "simulated");
  EXPECT_EQ(warning, "");
  auto automatic = CreatePresentationAppFactory(Backend::kAuto, warning);
  // Auto falls back to simulated exactly when it leaves a non-empty warning.
  EXPECT_EQ(automatic->BackendName() == "simulated", !warning.empty());
  // This part can be checked only on builds without Impress: there, auto must fall back, and an
  // explicit Impress request must throw a runtime_error that names the missing backend.
  if (!ImpressBackendBuilt()) {
    EXPECT_EQ(automatic->BackendName(), "simulated");
    try {
      CreatePresentationAppFactory(Backend::kImpress, warning);
      ADD_FAILURE() << "a build without the backend created it";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find("no LibreOffice Impress backend"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace temberlo::presenter
