#include "shell/station.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <system_error>
#include <string>
#include <vector>

#include "base/main_thread.h"
#include "base/utf8_path.h"
#include "platform/data_folder.h"
#include "platform/local_addresses.h"
#include "platform/termination_signals.h"
#include "presenter/presenter_factory.h"
#include "service/admin_password.h"
#include "shell/address_lines.h"
#include "shell/command_line.h"
#include "shell/main_loop.h"
#include "shell/version_info.h"
#include "upload/dl_records.h"
#include "web/http_dm.h"

namespace temberlo {

namespace {

std::string WithTrailingSeparator(std::string folder) {
  if (!folder.empty() && folder.back() != '/' && folder.back() != platform::kPathSeparator[0]) {
    folder += platform::kPathSeparator;
  }
  return folder;
}

}  // namespace

int RunStation(int argc, char** argv) {
  std::string error;
  const auto line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!line) {
    std::fprintf(stderr, "temberlo: %s\n%s", error.c_str(), kUsage);
    return 2;
  }
  if (line->help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  const std::string executable = platform::ExecutablePath();
  TFileVersionInfo version;
  ReadVersionInfo(executable, version);
  if (line->version) {
    std::printf("%s\n", version.FileVersion.c_str());
    return 0;
  }

  // Start-up: the main thread's queue and the signal watcher come before any other thread.
  MainThreadQueue main_thread;
  platform::TerminationSignals signals([&main_thread] { main_thread.RequestQuit(); });

  std::string presenter_warning;
  std::unique_ptr<presenter::PresentationAppFactory> presenters;
  try {
    presenters = presenter::CreatePresentationAppFactory(*presenter::ParseBackend(line->presenter),
                                                         presenter_warning);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "temberlo: %s\n", failure.what());
    return 1;
  }
  if (!presenter_warning.empty()) std::fprintf(stderr, "temberlo: %s\n", presenter_warning.c_str());

  const std::string data_dir = WithTrailingSeparator(line->data_dir.empty() ? platform::DefaultDataFolder()
                                                                             : line->data_dir);
  StationOptions options;
  options.data_dir = data_dir;
  options.executable_path = executable;
  options.server_version = version.FileVersion;
  options.presenters = presenters.get();
  TdlRecords uploads;
  options.uploads = &uploads;
  options.main_thread = &main_thread;

  std::unique_ptr<ThttpDM> module;
  try {
    // The data folder of a first start does not exist yet; a folder that cannot be made shows up as
    // the settings write failing below.
    std::error_code ignored;
    std::filesystem::create_directories(PathFromUtf8(data_dir), ignored);
    // The administrator's first password: from the environment, or made up and shown once.
    const char* initial = std::getenv("TEMBERLO_ADMIN_PASSWORD");
    if (auto generated = EnsureAdminPassword(data_dir + "settings.ini", initial)) {
      std::printf("Administrator password (shown once, change it in Settings): %s\n", generated->c_str());
    }
    module = std::make_unique<ThttpDM>(options);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "temberlo: cannot start: %s\n", failure.what());
    return 1;
  }
  std::uint16_t port = module->DefaultPort();
  try {
    module->Listen();
    port = module->BoundPort();
  } catch (const std::exception& failure) {
    // The program keeps running without a server, as the desktop window would.
    std::fprintf(stderr, "temberlo: %s\n", failure.what());
  }

  RunMainLoop(main_thread, MainLoopOptions{.headless = line->headless, .port = port});

  // The end: no new work for the main thread, the server stopped, then the service (which quits the
  // presentation application here, on the main thread).
  main_thread.Shutdown();
  module->StopServer();
  module.reset();
  return 0;
}

}  // namespace temberlo
