// Starting, watching and ending the office's process group.
#include "presenter/impress/office_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

// Handed to execve so that the office inherits this process's whole environment, the display
// included.
extern char** environ;

namespace temberlo::presenter::impress {
namespace {

using Clock = std::chrono::steady_clock;
// The interval of the polling loops in WaitForExit and WaitForGroupGone: a 5 s bound is about 250
// polls.
constexpr std::chrono::milliseconds kPollStep{20};

// Turns a waitpid status into the sentence part kept in ending_: exit(1) gives "exited with status
// 1", SIGKILL gives "was ended by signal 9", and any other status gives "ended".
std::string DescribeStatus(int status) {
  if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "was ended by signal " + std::to_string(WTERMSIG(status));
  return "ended";
}

// Whether a live (not zombie) process belongs to `group`.
bool GroupHasLiveProcess(pid_t group) {
  DIR* proc = opendir("/proc");
  // Without /proc, kill(-group, 0) succeeds while any member exists, zombies included, so the
  // group may look alive for longer.
  if (proc == nullptr) return kill(-group, 0) == 0;
  bool found = false;
  while (dirent* entry = readdir(proc)) {
    // Only process folders have numeric names; entries such as "self" or "sys" are skipped.
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string line;
    // A process that ended between readdir and the open yields no line and is skipped.
    if (!std::getline(stat, line)) continue;
    // "pid (name) state ppid pgrp ...": the name may hold blanks and parentheses.
    const std::size_t close = line.rfind(')');
    // The fields start two bytes after the last ')'. For "12 (a) b) S 1 12", the state is 'S', the
    // parent is 1 and the group is 12.
    if (close == std::string::npos || close + 2 >= line.size()) continue;
    char state = 0;
    long parent = 0, process_group = 0;
    if (std::sscanf(line.c_str() + close + 2, "%c %ld %ld", &state, &parent, &process_group) != 3) continue;
    // A zombie or dead entry cannot be signalled any further, so waiting on it would only run out
    // the bound.
    if (process_group == group && state != 'Z' && state != 'X') {
      found = true;
      break;
    }
  }
  closedir(proc);
  return found;
}

// A file URL of an absolute path, with every byte outside the unreserved set percent-encoded.
std::string FileUrlOf(const std::filesystem::path& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (unsigned char c : std::filesystem::absolute(path).lexically_normal().string()) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

}  // namespace

// group_ stays set after the launcher is reaped, so members that outlive it are still killed here.
OfficeProcess::~OfficeProcess() {
  if (group_ != 0) Kill();
}

void OfficeProcess::Start(const OfficeLaunch& launch) {
  if (Running()) throw std::runtime_error("The office is already running");
  std::error_code ignored;
  // A folder that cannot be made is not reported here; the failure shows up when the office
  // starts.
  std::filesystem::create_directories(launch.profile, ignored);
  log_ = launch.log;
  pipe_name_ = launch.pipe_name;

  const std::string profile_url = FileUrlOf(launch.profile);
  // The arguments, argv and log_path are all built before fork, because allocating in the child is
  // not async-signal-safe.
  std::vector<std::string> args = {
      launch.program.string(),
      "-env:UserInstallation=" + profile_url,
      "--accept=pipe,name=" + launch.pipe_name + ";urp;StarOffice.ComponentContext",
      "--norestore",
      "--nologo",
      "--nodefault",
      "--nolockcheck",
      "--invisible",
  };
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const std::string log_path = launch.log.string();

  // Only async-signal-safe calls between fork and exec: this process has other threads.
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error(std::string("Cannot start LibreOffice: ") + std::strerror(errno));
  if (child == 0) {
    // The child leads a new group whose id is its pid, so kill(-group) reaches the office and
    // whatever it spawns, but not this server.
    setpgid(0, 0);
    umask(077);  // the profile and the pipe are this user's alone
    // O_CLOEXEC closes the originals at exec, while the dup2 copies on 0, 1 and 2 stay open.
    const int log = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null >= 0) dup2(null, STDIN_FILENO);
    if (log >= 0) {
      dup2(log, STDOUT_FILENO);
      dup2(log, STDERR_FILENO);
    }
    // execve does not search PATH, so program must be a path to the launcher.
    execve(argv[0], argv.data(), environ);
    // Reached only when exec failed; Running then reports "exited with status 127".
    _exit(127);
  }
  // Set the group from this side too, so that it exists before anyone signals it.
  setpgid(child, child);
  pid_ = child;
  group_ = child;
  // Cleared so that Ending() is empty while the new process runs.
  ending_.clear();
}

bool OfficeProcess::Running() {
  if (pid_ == 0) return false;
  int status = 0;
  // WNOHANG returns 0 while the child runs. It returns pid_ once the child ended, and reaps it. It
  // returns -1 when there is nothing left to reap, which gives "ended".
  const pid_t done = waitpid(pid_, &status, WNOHANG);
  if (done == 0) return true;
  ending_ = done == pid_ ? DescribeStatus(status) : "ended";
  pid_ = 0;
  return false;
}

std::string OfficeProcess::LogTail() const {
  std::ifstream in(log_);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    lines.push_back(line);
    // Keeps the last three non-empty lines. Lines A, B, C, D give "B / C / D"; a missing log gives
    // "".
    if (lines.size() > 3) lines.erase(lines.begin());
  }
  std::string tail;
  for (const std::string& kept : lines) tail += (tail.empty() ? "" : " / ") + kept;
  return tail;
}

bool OfficeProcess::WaitForExit(std::chrono::milliseconds bound) {
  const auto deadline = Clock::now() + bound;
  while (Running()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollStep);
  }
  return true;
}

void OfficeProcess::WaitForGroupGone(std::chrono::milliseconds bound) const {
  const pid_t group = group_;
  if (group == 0) return;
  const auto deadline = Clock::now() + bound;
  while (GroupHasLiveProcess(group) && Clock::now() < deadline) std::this_thread::sleep_for(kPollStep);
}

void OfficeProcess::Stop(std::chrono::milliseconds grace, std::chrono::milliseconds term_grace) {
  const pid_t group = group_;
  if (group == 0) return;
  // A launcher that exits while the office lives on still counts as not gone, so the group gets
  // SIGTERM.
  bool gone = WaitForExit(grace) && !GroupHasLiveProcess(group);
  if (!gone) {
    kill(-group, SIGTERM);
    gone = WaitForExit(term_grace);
    // Both waits run, so the SIGTERM stage can take up to twice term_grace.
    WaitForGroupGone(term_grace);
    gone = gone && !GroupHasLiveProcess(group);
  }
  if (!gone) {
    Kill();
    return;
  }
  // Cleared only when no live member remains; otherwise Kill clears it.
  group_ = 0;
  RemovePipe();
}

void OfficeProcess::Kill() {
  KillNow();
  // group_ is cleared after these bounds even if a member survived.
  WaitForExit(std::chrono::seconds(5));
  WaitForGroupGone(std::chrono::seconds(5));
  group_ = 0;
  RemovePipe();
}

void OfficeProcess::RemovePipe() const {
  // An office that was killed leaves the socket of its pipe behind, in the folder the UNO runtime
  // uses for pipes.
  if (pipe_name_.empty()) return;
  // For uid 1000 and pipe "tp", this is "/tmp/OSL_PIPE_1000_tp".
  const std::string name = "OSL_PIPE_" + std::to_string(getuid()) + "_" + pipe_name_;
  for (const char* folder : {"/tmp", "/var/tmp"}) {
    const std::filesystem::path path = std::filesystem::path(folder) / name;
    std::error_code error;
    // symlink_status does not follow links, so only a socket at that very name is removed; errors
    // are ignored.
    if (std::filesystem::is_socket(std::filesystem::symlink_status(path, error))) {
      std::filesystem::remove(path, error);
    }
  }
}

void OfficeProcess::KillNow() const {
  // Reading the atomic once means that a clear from another thread cannot turn this into kill(0,
  // SIGKILL), which would hit this server's own group.
  const pid_t group = group_;
  if (group != 0) kill(-group, SIGKILL);
}

}  // namespace temberlo::presenter::impress
