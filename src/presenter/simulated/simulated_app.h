// The built-in stand-in for the presentation application. It opens real .pptx/.ppsx and .odp
// packages, keeps the state of their slide shows as the real application would, and exports slide
// pictures drawn by itself; nothing appears on a screen.
#pragma once

#include <memory>

#include "presenter/presentation_app.h"

namespace temberlo::presenter {

// Application objects of the stand-in. Like a desktop application that runs once, every Create()
// reaches the same running application until Quit ends it; the next Create() then starts a fresh
// one. All objects may be used from any thread; one lock keeps their state coherent.
//
// Behaviour: Version is "16.0". A show starts on slide 1, click 0. Next shows the next click of the
// slide, or the next slide at click 0; on the last click of the last slide it stays. GotoSlide
// outside 1..count fails; GotoClick takes 0..clicks, or -2 for the slide's last click. Export
// accepts the filter "PNG" and writes a 960x540 picture. After Quit every call on the old objects
// fails.
std::unique_ptr<PresentationAppFactory> CreateSimulatedAppFactory();

}  // namespace temberlo::presenter
