// The office's process: `soffice` started by us on the server's display with a profile of its own and a
// private pipe, watched, and ended with an escalation that always gets rid of it. No UNO here.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>

namespace temberlo::presenter::impress {

struct OfficeLaunch {
  std::filesystem::path program;  // the soffice launcher
  std::filesystem::path profile;  // the user profile folder (created when missing)
  std::filesystem::path log;      // receives the office's stdout and stderr (truncated at start)
  std::string pipe_name;          // the office accepts UNO connections on this pipe
};

class OfficeProcess {
 public:
  OfficeProcess() = default;
  ~OfficeProcess();  // kills a process that still runs
  OfficeProcess(const OfficeProcess&) = delete;
  OfficeProcess& operator=(const OfficeProcess&) = delete;

  // Starts the office in a process group of its own. Throws std::runtime_error when it cannot.
  void Start(const OfficeLaunch& launch);
  // Whether the started process still runs (reaps it when it has ended).
  bool Running();
  // How the last process ended, as a sentence part ("exited with status 1"); empty while it runs.
  const std::string& Ending() const { return ending_; }
  // The launcher's process id; 0 when none was started or it has been reaped.
  pid_t Pid() const { return pid_; }
  // The last lines the office wrote to its log, for failure messages.
  std::string LogTail() const;

  // Waits up to `grace` for the office to end by itself, then sends SIGTERM to its group, waits up to
  // `term_grace`, then kills the group. Returns when every process of the group is gone.
  void Stop(std::chrono::milliseconds grace, std::chrono::milliseconds term_grace);
  // Kills the whole group at once and waits until it is gone.
  void Kill();
  // Sends SIGKILL to the group without waiting; the only member that other threads may call.
  void KillNow() const;

 private:
  bool WaitForExit(std::chrono::milliseconds bound);
  void WaitForGroupGone(std::chrono::milliseconds bound) const;
  void RemovePipe() const;  // once the office is gone

  pid_t pid_ = 0;
  // Stays set after the launcher is reaped, until the group is gone. Atomic for KillNow.
  std::atomic<pid_t> group_{0};
  std::filesystem::path log_;
  std::string pipe_name_;
  std::string ending_;
};

}  // namespace temberlo::presenter::impress
