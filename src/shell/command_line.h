// The program's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace temberlo {

struct CommandLine {
  std::string data_dir;            // empty: the default data folder
  std::string presenter = "auto";  // auto | impress | simulated
  bool headless = false;
  bool version = false;
  bool help = false;
};

// Reads the arguments after the program name; nullopt with `error` set for an unusable command line.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args, std::string& error);

extern const char kUsage[];

}  // namespace temberlo
