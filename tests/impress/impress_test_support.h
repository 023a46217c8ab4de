// What the LibreOffice tests share: the factory they drive the office with (one profile folder for the
// whole test program, so that only the first start pays for making it).
#pragma once

#include <sys/types.h>

#include <memory>
#include <vector>

#include "presenter/impress/impress_app.h"
#include "presenter/impress/impress_options.h"

namespace temberlo::presenter::impress::testing {

// The options of the test offices: the installed office, the shared profile folder.
ImpressOptions TestOptions();
std::unique_ptr<ImpressAppFactory> MakeTestFactory(ImpressOptions options = TestOptions());

// The child processes of this program, ended ones that nobody has reaped included: an office that was
// quit or killed must leave none.
std::vector<pid_t> ChildProcesses();

}  // namespace temberlo::presenter::impress::testing
