// What the Impress backend is told at start: where the office lives, where its profile goes, and how
// long each kind of call may take before the office counts as hanging.
#pragma once

#include <chrono>
#include <filesystem>

namespace temberlo::presenter::impress {

struct ImpressOptions {
  std::filesystem::path program;                  // the soffice launcher
  std::filesystem::path work_folder;              // the office's profile and log are kept below it
  std::chrono::milliseconds start_bound{60000};   // starting the office and connecting
  std::chrono::milliseconds open_bound{60000};    // loading a presentation
  std::chrono::milliseconds show_bound{30000};    // starting a show, until it is seen painting
  std::chrono::milliseconds call_bound{5000};     // stepping, status reads, closing
  std::chrono::milliseconds export_bound{20000};  // writing one slide image
  int image_width = 960;                          // pixels; the height follows the slide's shape
};

}  // namespace temberlo::presenter::impress
