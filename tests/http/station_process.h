// Starts the real program on an ephemeral loopback port with a temporary data folder, talks HTTP to it,
// and stops it. Shared by every test that goes through the real server.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace temberlo::testing {

struct HttpReply {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string Header(const std::string& name) const;  // first of that name, any case; empty when none
  std::vector<std::string> Headers(const std::string& name) const;
};

// One keep-alive connection to the station.
class HttpClient {
 public:
  explicit HttpClient(int port);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Sends raw bytes and reads one reply.
  HttpReply Raw(const std::string& request);
  HttpReply Get(const std::string& target, const std::map<std::string, std::string>& headers = {});
  HttpReply Post(const std::string& target, const std::string& form_body,
                 const std::map<std::string, std::string>& headers = {});
  // Posts a multipart/form-data body made by MultipartBody with the boundary kMultipartBoundary.
  HttpReply PostMultipart(const std::string& target, const std::string& body);
  // The head of such a post, for tests that send the body themselves (in pieces, or not at all).
  std::string MultipartHead(const std::string& target, std::size_t body_size) const;
  bool Send(const std::string& bytes);
  HttpReply Read(bool head = false);  // a reply to HEAD has no body
  bool Closed();  // true when the server has closed the connection

  // Cookies the server set are sent back, like a browser does.
  std::map<std::string, std::string> cookies;

 private:
  std::string CookieHeader() const;
  void Remember(const HttpReply& reply);
  int fd_ = -1;
  std::string pending_;
};

inline constexpr char kMultipartBoundary[] = "----TestBoundary7MA4YWxkTrZu0gW";

// A multipart/form-data body: the text fields in order, then one file part named "file" (left out when
// `file_name` is empty).
std::string MultipartBody(const std::vector<std::pair<std::string, std::string>>& fields,
                          const std::string& file_name, const std::string& file_content);

// Form-url-encodes a value: everything but letters, digits and "-_.~" as percent escapes.
std::string UrlEncode(const std::string& text);

class StationProcess {
 public:
  // Writes `settings` (appended after "[General]\nServerPort=0\n") and starts the program with the
  // simulated presentation application and TEMBERLO_ADMIN_PASSWORD=`admin_password`.
  // `extra_env` entries ("NAME=value") are added to the program's environment.
  explicit StationProcess(const std::string& settings = "", const std::string& admin_password = "secret",
                          const std::vector<std::string>& extra_args = {},
                          const std::vector<std::string>& extra_env = {});
  ~StationProcess();
  StationProcess(const StationProcess&) = delete;
  StationProcess& operator=(const StationProcess&) = delete;

  int port() const { return port_; }
  const std::string& data_dir() const { return data_dir_; }
  const std::vector<std::string>& address_lines() const { return lines_; }
  // Sends StopSignal() and returns the exit code (or -1 when it did not exit normally).
  int Stop();
  // Stops the program and starts it again on the same data folder; the port changes.
  void Restart();
  pid_t pid() const { return pid_; }
  // Logs a client in through "/" as that user.
  static void LogIn(HttpClient& client, const std::string& user, const std::string& password);

 private:
  void Start(const std::vector<std::string>& extra_args, const std::string& admin_password);
  std::string data_dir_;
  std::string admin_password_;
  std::vector<std::string> extra_args_;
  std::vector<std::string> extra_env_;
  pid_t pid_ = -1;
  int stdout_fd_ = -1;
  int port_ = 0;
  std::vector<std::string> lines_;
};

// The built program (set by CMake), or the one TEMBERLO_TEST_PROGRAM names.
std::string ProgramPath();
// What starts the program when it cannot run by itself (TEMBERLO_TEST_LAUNCHER, such as wine for the
// Windows build); empty when it runs directly.
std::string ProgramLauncher();
// The launcher and the program, for a shell command line.
std::string ProgramCommand();
// The signal that ends the program in order: SIGTERM, or SIGINT through a launcher (wine turns only
// SIGINT into the console's Ctrl+C event and ends the program at once on SIGTERM).
int StopSignal();
// Seconds, as text for a shell line, that the program needs to start and print its address lines.
std::string StartupPause();

}  // namespace temberlo::testing
