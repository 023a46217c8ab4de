#include "station_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

// The parent's environment is copied from here, minus the admin password, into the child's.
extern char** environ;

namespace temberlo::testing {

namespace {

// ASCII case-insensitive comparison, used for header names. The cast to unsigned char is needed
// because std::tolower on a negative char value is undefined.
bool IEquals(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace

// Keeps letters, digits and "-_.~" as they are and writes every other byte as %XX in uppercase
// hex. For example '/' is 0x2F: c >> 4 is 2 and c & 15 is 15, giving "%2F". Under the default C
// locale, bytes from 0x80 up are never alphanumeric, so each byte of a UTF-8 name is escaped.
std::string UrlEncode(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Each field becomes one form-data part. A file part named "file" follows only when file_name is
// not empty. The closing delimiter ends in "--". The boundary must be the same constant that
// MultipartHead puts in the Content-Type header.
std::string MultipartBody(const std::vector<std::pair<std::string, std::string>>& fields,
                          const std::string& file_name, const std::string& file_content) {
  const std::string delimiter = std::string("--") + kMultipartBoundary;
  std::string body;
  for (const auto& [name, value] : fields) {
    body += delimiter + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
  }
  if (!file_name.empty()) {
    body += delimiter + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + file_name +
            "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + file_content + "\r\n";
  }
  return body + delimiter + "--\r\n";
}

// Returns the first header whose name matches in any case, so an absent header and an empty one
// both give "".
std::string HttpReply::Header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (IEquals(key, name)) return value;
  }
  return {};
}

// Returns every matching value in arrival order, which is needed for Set-Cookie because a reply
// may carry several.
std::vector<std::string> HttpReply::Headers(const std::string& name) const {
  std::vector<std::string> values;
  for (const auto& [key, value] : headers) {
    if (IEquals(key, name)) values.push_back(value);
  }
  return values;
}

HttpClient::HttpClient(int port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error("cannot connect to the station");
  }
}

HttpClient::~HttpClient() {
  if (fd_ >= 0) ::close(fd_);
}

// Loops because send may write only part of the buffer. MSG_NOSIGNAL makes a peer that has already
// closed give an error return instead of a SIGPIPE that would end the whole test binary. Returns
// false on an error or a zero-byte send.
bool HttpClient::Send(const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// Waits up to 5 s for readability and returns false on timeout. A peeked recv of 0 bytes means an
// orderly close; MSG_PEEK leaves any real data in the socket for Read.
bool HttpClient::Closed() {
  pollfd entry{fd_, POLLIN, 0};
  if (::poll(&entry, 1, 5000) <= 0) return false;
  char byte;
  return ::recv(fd_, &byte, 1, MSG_PEEK) == 0;
}

// pending_ keeps any bytes received beyond one reply, so the next Read starts from them. fill
// waits up to 10 s for more bytes and throws on a timeout or a close.
HttpReply HttpClient::Read(bool head_request) {
  HttpReply reply;
  auto fill = [&]() {
    pollfd entry{fd_, POLLIN, 0};
    if (::poll(&entry, 1, 10000) <= 0) throw std::runtime_error("no answer from the station");
    char chunk[65536];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) throw std::runtime_error("the station closed the connection");
    pending_.append(chunk, static_cast<std::size_t>(n));
  };
  std::size_t end;
  while ((end = pending_.find("\r\n\r\n")) == std::string::npos) fill();
  const std::string head = pending_.substr(0, end);
  pending_.erase(0, end + 4);
  std::size_t line_end = head.find("\r\n");
  const std::string status_line = head.substr(0, line_end);
  // The status is the number after the first space: "HTTP/1.1 304 Not Modified" gives atoi("304
  // Not Modified") = 304.
  reply.status = std::atoi(status_line.substr(status_line.find(' ') + 1).c_str());
  // line_end begins at the end of the status line. When the head is only that line, find returns
  // npos and the loop never runs.
  while (line_end != std::string::npos) {
    const std::size_t start = line_end + 2;
    line_end = head.find("\r\n", start);
    const std::string line = head.substr(start, line_end == std::string::npos ? std::string::npos : line_end - start);
    const std::size_t colon = line.find(':');
    // Lines without a colon are skipped. Only leading spaces are stripped from values.
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    reply.headers.emplace_back(line.substr(0, colon), value);
  }
  const std::string length = reply.Header("Content-Length");
  // The body length comes from Content-Length alone. A reply without that header, or any reply to
  // a HEAD request, is read as having no body. A value that is not a number makes stoul throw.
  const std::size_t size = head_request || length.empty() ? 0 : std::stoul(length);
  while (pending_.size() < size) fill();
  reply.body = pending_.substr(0, size);
  pending_.erase(0, size);
  Remember(reply);
  return reply;
}

// Keeps the text before the first ';' and splits it at the first '='. "TEMBERLO_SESSION=abc;
// Path=/; HttpOnly" stores abc under TEMBERLO_SESSION. A later cookie of the same name overwrites
// the earlier one, and attributes such as expiry are dropped.
void HttpClient::Remember(const HttpReply& reply) {
  for (const auto& cookie : reply.Headers("Set-Cookie")) {
    const std::string pair = cookie.substr(0, cookie.find(';'));
    const std::size_t eq = pair.find('=');
    if (eq != std::string::npos) cookies[pair.substr(0, eq)] = pair.substr(eq + 1);
  }
}

// Joins the stored cookies as "name=value" pairs separated by "; ", the form a single Cookie
// header takes.
std::string HttpClient::CookieHeader() const {
  std::string header;
  for (const auto& [name, value] : cookies) {
    if (!header.empty()) header += "; ";
    header += name + "=" + value;
  }
  return header;
}

// Throws if the request cannot be sent in full; otherwise it blocks until exactly one reply has
// been parsed.
HttpReply HttpClient::Raw(const std::string& request) {
  if (!Send(request)) throw std::runtime_error("cannot send");
  return Read();
}

// Host is always localhost. The Cookie line is added only when cookies are stored, and the
// caller's headers follow it.
HttpReply HttpClient::Get(const std::string& target, const std::map<std::string, std::string>& headers) {
  std::string request = "GET " + target + " HTTP/1.1\r\nHost: localhost\r\n";
  if (!cookies.empty()) request += "Cookie: " + CookieHeader() + "\r\n";
  for (const auto& [name, value] : headers) request += name + ": " + value + "\r\n";
  return Raw(request + "\r\n");
}

// A form Content-Type is added unless the caller supplied one under any spelling of the name.
// Content-Length counts the body's bytes.
HttpReply HttpClient::Post(const std::string& target, const std::string& form_body,
                           const std::map<std::string, std::string>& headers) {
  std::string request = "POST " + target + " HTTP/1.1\r\nHost: localhost\r\n";
  if (!cookies.empty()) request += "Cookie: " + CookieHeader() + "\r\n";
  bool typed = false;
  for (const auto& [name, value] : headers) {
    request += name + ": " + value + "\r\n";
    typed = typed || IEquals(name, "Content-Type");
  }
  if (!typed) request += "Content-Type: application/x-www-form-urlencoded\r\n";
  request += "Content-Length: " + std::to_string(form_body.size()) + "\r\n\r\n" + form_body;
  return Raw(request);
}

// body_size must be the byte count of the body that follows this head; PostMultipart passes
// body.size().
std::string HttpClient::MultipartHead(const std::string& target, std::size_t body_size) const {
  std::string head = "POST " + target + " HTTP/1.1\r\nHost: localhost\r\n";
  if (!cookies.empty()) head += "Cookie: " + CookieHeader() + "\r\n";
  return head + "Content-Type: multipart/form-data; boundary=" + kMultipartBoundary +
         "\r\nContent-Length: " + std::to_string(body_size) + "\r\n\r\n";
}

HttpReply HttpClient::PostMultipart(const std::string& target, const std::string& body) {
  return Raw(MultipartHead(target, body.size()) + body);
}

StationProcess::StationProcess(const std::string& settings, const std::string& admin_password,
                               const std::vector<std::string>& extra_args,
                               const std::vector<std::string>& extra_env)
    : admin_password_(admin_password), extra_args_(extra_args), extra_env_(extra_env) {
  // mkdtemp fills in the Xs and creates a folder unique to this station. Port 0 lets the system
  // pick a free port, which is learned from the output. Caller settings go after the [General]
  // line, so they land in that section unless they open another one.
  char pattern[] = "/tmp/temberlo-http-XXXXXX";
  data_dir_ = ::mkdtemp(pattern);
  // The temporary stream is flushed and closed at the end of this statement, so settings.ini is
  // complete before Start spawns the program.
  std::ofstream(data_dir_ + "/settings.ini") << "[General]\nServerPort=0\n" << settings;
  Start(extra_args, admin_password);
}

// port_ and lines_ must be cleared because Start reads only while port_ is 0 and appends to
// lines_. data_dir_ is kept, so uploaded files survive the restart.
void StationProcess::Restart() {
  Stop();
  port_ = 0;
  lines_.clear();
  Start(extra_args_, admin_password_);
}

// The child's stdout goes to the pipe's write end; stderr is inherited from the test process.
void StationProcess::Start(const std::vector<std::string>& extra_args, const std::string& admin_password) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  std::vector<std::string> args = {ProgramPath(), "--headless", "--presenter", "simulated", "--data-dir", data_dir_};
  // With a launcher, the launcher becomes argv[0] and the program path its first argument.
  // posix_spawn does not search PATH, so argv[0] must be a usable path.
  if (!ProgramLauncher().empty()) args.insert(args.begin(), ProgramLauncher());
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) {
    // Any inherited admin password is dropped, so the child sees only the one passed in, or none
    // when it is empty.
    if (std::string(*e).rfind("TEMBERLO_ADMIN_PASSWORD=", 0) != 0) env_strings.emplace_back(*e);
  }
  if (!admin_password.empty()) env_strings.push_back("TEMBERLO_ADMIN_PASSWORD=" + admin_password);
  for (const auto& variable : extra_env_) {
    // Through a launcher (wine) TMPDIR is the launcher's own folder, not the program's temporary one.
    if (!ProgramLauncher().empty() && variable.rfind("TMPDIR=", 0) == 0) continue;
    env_strings.push_back(variable);
  }
  std::vector<char*> envp;
  for (auto& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);
  if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
    throw std::runtime_error("cannot start " + args[0]);
  }
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  stdout_fd_ = pipe_fds[0];

  // The address lines tell the port actually bound.
  std::string output;
  // Allows up to 20 s, polling every 200 ms. A read of 0 or less means the child's stdout has
  // ended, and the loop stops early.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (port_ == 0 && std::chrono::steady_clock::now() < deadline) {
    pollfd entry{stdout_fd_, POLLIN, 0};
    if (::poll(&entry, 1, 200) <= 0) continue;
    char chunk[4096];
    const ssize_t n = ::read(stdout_fd_, chunk, sizeof chunk);
    if (n <= 0) break;
    output.append(chunk, static_cast<std::size_t>(n));
    std::size_t eol;
    while ((eol = output.find('\n')) != std::string::npos) {
      const std::string line = output.substr(0, eol);
      output.erase(0, eol + 1);
      if (line.rfind("http://", 0) == 0) lines_.push_back(line);
      if (line.rfind("http://localhost:", 0) == 0) port_ = std::atoi(line.c_str() + 17);
    }
  }
  if (port_ == 0) throw std::runtime_error("the station printed no address line");
  // Give the other address lines a moment to arrive.
  pollfd entry{stdout_fd_, POLLIN, 0};
  if (::poll(&entry, 1, 100) > 0) {
    char chunk[4096];
    const ssize_t n = ::read(stdout_fd_, chunk, sizeof chunk);
    if (n > 0) {
      output.append(chunk, static_cast<std::size_t>(n));
      std::size_t eol;
      while ((eol = output.find('\n')) != std::string::npos) {
        const std::string line = output.substr(0, eol);
        output.erase(0, eol + 1);
        if (line.rfind("http://", 0) == 0) lines_.push_back(line);
      }
    }
  }
}

// Returns -1 when no child is running, so a second call does nothing. Otherwise it sends
// StopSignal, waits for the child to exit and returns its exit code, or -1 if a signal ended it.
int StationProcess::Stop() {
  if (pid_ < 0) return -1;
  ::kill(pid_, StopSignal());
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  if (stdout_fd_ >= 0) ::close(stdout_fd_);
  stdout_fd_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The error_code overload keeps remove_all from throwing inside the destructor.
StationProcess::~StationProcess() {
  Stop();
  std::error_code ignored;
  std::filesystem::remove_all(data_dir_, ignored);
}

// The reply is not checked. A session cookie it carries is stored by Read through Remember, which
// logs in the client for later requests.
void StationProcess::LogIn(HttpClient& client, const std::string& user, const std::string& password) {
  client.Post("/", "func=authorize&user=" + UrlEncode(user) + "&passw=" + UrlEncode(password));
}

}  // namespace temberlo::testing

namespace temberlo::testing {
namespace {
// An unset variable and one set to the empty string both give "".
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}
}  // namespace

std::string ProgramPath() {
  const std::string chosen = Environment("TEMBERLO_TEST_PROGRAM");
  // TEMBERLO_TEST_PROGRAM overrides the program path fixed at build time in TEMBERLO_PROGRAM.
  return chosen.empty() ? TEMBERLO_PROGRAM : chosen;
}
std::string ProgramLauncher() { return Environment("TEMBERLO_TEST_LAUNCHER"); }
// The command text for a shell: the launcher and the path joined by one space, without quoting.
std::string ProgramCommand() {
  return ProgramLauncher().empty() ? ProgramPath() : ProgramLauncher() + " " + ProgramPath();
}
// The program is stopped with SIGTERM when run directly, and with SIGINT when a launcher runs it.
int StopSignal() { return ProgramLauncher().empty() ? SIGTERM : SIGINT; }
// The pause is given in seconds as text for the shell's sleep, and is longer through a launcher.
std::string StartupPause() { return ProgramLauncher().empty() ? "1" : "5"; }
}  // namespace temberlo::testing
