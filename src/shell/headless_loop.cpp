/*
 * Runs the station without a window: it prints each address line on stdout and any resolver error
 * on stderr. It then serves the main-thread queue until WaitForWork returns false.
 */
#include <cstdio>
#include <string>

#include "platform/local_addresses.h"
#include "shell/address_lines.h"
#include "shell/main_loop.h"

namespace temberlo {

void RunHeadlessLoop(MainThreadQueue& queue, std::uint16_t port) {
  std::string error;
  for (const auto& line : FillLinks(port, error, platform::HostIPv4Addresses)) std::printf("%s\n", line.c_str());
  // Flushed before the loop blocks, so a reader of piped stdout gets the addresses at once.
  std::fflush(stdout);
  if (!error.empty()) std::fprintf(stderr, "temberlo: %s\n", error.c_str());
  while (queue.WaitForWork()) queue.RunPending();
  // After WaitForWork returns false, this runs whatever is still pending at that point.
  queue.RunPending();
}

}  // namespace temberlo
