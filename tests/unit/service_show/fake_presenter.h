// A scripted presentation application for the service tests: it records what the service asks of it
// and can be told to fail. Like a desktop application, every Create() reaches the one running
// application until Quit.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "presenter/presentation_app.h"

namespace temberlo::test_support {

struct FakeShowState {
  std::string opened;  // full path of the active presentation; empty when none
  bool running = false;
  bool quit = false;
  int slide = 1;
  int click = 0;
};

class FakePresenters : public presenter::PresentationAppFactory {
 public:
  std::unique_ptr<presenter::PresentationApp> Create() override;
  std::string BackendName() const override { return "fake"; }

  // Settings of the application.
  int slides = 5;
  int clicks_per_slide = 2;
  std::string version = "16.0";
  bool fail_create = false;
  bool fail_quit = false;

  // What happened.
  int creates = 0;
  std::vector<std::string> exports;      // image paths, in order
  std::shared_ptr<FakeShowState> state;  // the running application; null before the first Create
};

}  // namespace temberlo::test_support
