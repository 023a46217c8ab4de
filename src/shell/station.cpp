#include "shell/station.h"

#include <cstdio>

#include "shell/version.h"

namespace temberlo {

int RunStation(int, char**) {
  std::printf("%s\n", kBuildVersion);
  return 0;
}

}  // namespace temberlo
