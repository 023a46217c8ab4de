/*
 * Parses the options after the program name into a CommandLine, one argument at a time. --data-dir
 * and --presenter take a value, either after '=' or as the next argument; the flags must match
 * whole. The first problem ends parsing with nullopt and a message in `error`, and a repeated
 * value option keeps its last value.
 */
#include "shell/command_line.h"

namespace temberlo {

const char kUsage[] =
    "Usage: temberlo [--data-dir DIR] [--presenter auto|impress|simulated|powerpoint] [--headless] [--version] [--help]\n"
    "\n"
    "  --data-dir DIR     the data folder (settings.ini and the users' folders)\n"
    "  --presenter NAME   the presentation application: auto (default), impress, simulated\n"
    "                     or powerpoint (Windows)\n"
    "  --headless         no window, even where a display exists\n"
    "  --version          print the version and exit\n"
    "  --help             print this text and exit\n"
    "\n"
    "Environment: TEMBERLO_ADMIN_PASSWORD sets the administrator's password on the first start.\n";

std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args, std::string& error) {
  CommandLine line;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // "--data-dir=/srv" takes "/srv". "--data-dir /srv" takes the next argument and moves i past
    // it, so the loop never reads it as an option.
    auto value = [&](std::string& out) {
      const std::string prefix = arg.substr(0, arg.find('='));
      if (arg.size() > prefix.size()) {
        out = arg.substr(prefix.size() + 1);
        return true;
      }
      if (i + 1 >= args.size()) {
        error = "Missing value after " + arg;
        return false;
      }
      out = args[++i];
      return true;
    };
    // Only the value options compare the text before '='; the flags compare the whole argument, so
    // "--headless=1" is an unknown option.
    const std::string name = arg.substr(0, arg.find('='));
    if (name == "--data-dir") {
      if (!value(line.data_dir)) return std::nullopt;
      // Reached by "--data-dir=" and by an empty next argument alike.
      if (line.data_dir.empty()) {
        error = "--data-dir needs a folder";
        return std::nullopt;
      }
    } else if (name == "--presenter") {
      if (!value(line.presenter)) return std::nullopt;
      if (line.presenter != "auto" && line.presenter != "impress" && line.presenter != "simulated" &&
          line.presenter != "powerpoint") {
        error = "Unknown presenter '" + line.presenter + "': use auto, impress, simulated or powerpoint";
        return std::nullopt;
      }
    } else if (arg == "--headless") {
      line.headless = true;
    } else if (arg == "--version") {
      line.version = true;
    } else if (arg == "--help" || arg == "-h") {
      line.help = true;
    } else {
      error = "Unknown option '" + arg + "'";
      return std::nullopt;
    }
  }
  return line;
}

}  // namespace temberlo
