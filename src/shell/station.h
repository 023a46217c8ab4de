// The station as a process: the command line, start-up, the main loop and the orderly end.
#pragma once

namespace temberlo {

int RunStation(int argc, char** argv);

}  // namespace temberlo
