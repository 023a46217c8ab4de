// Test support for the service: a service object on a fresh data folder, sessions for named users,
// and calls made the way the dispatcher makes them (under the request lock).
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

#include "base/request.h"
#include "service/ppt_serv_obj.h"

namespace temberlo::test_support {

// A folder below the system's temp folder, removed with everything in it at the end.
class TempFolder {
 public:
  explicit TempFolder(const std::string& base = std::filesystem::temp_directory_path().string()) {
    std::string pattern = base + "/temberlo-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed in " + base);
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  // With a trailing separator.
  std::string str() const { return path_.string() + "/"; }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline void WriteFile(const std::filesystem::path& path, const std::string& content = "data") {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// Sets the last-write time of a file, in seconds since 1970.
inline void SetFileTime(const std::filesystem::path& path, std::int64_t seconds) {
  const timespec times[2] = {{.tv_sec = seconds, .tv_nsec = 0}, {.tv_sec = seconds, .tv_nsec = 0}};
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) throw std::runtime_error("utimensat failed");
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ServiceHarness {
 public:
  explicit ServiceHarness(presenter::PresentationAppFactory* presenters = nullptr,
                          TdlRecords* uploads = nullptr)
      : service(ServiceOptions{.DataDir = data.str(),
                               .Presenters = presenters,
                               .Uploads = uploads,
                               .InitialAdminPassword = "x"}) {}

  // A request whose session is logged in as `user`.
  static RequestInfo RequestAs(const std::string& user, bool admin = false,
                               const std::string& session_id = "") {
    RequestInfo request;
    request.session = std::make_shared<Session>(session_id.empty() ? "session-" + user : session_id);
    request.session->Set("UserName", user);
    request.session->Set("isAdmin", admin ? "true" : "false");
    return request;
  }

  // Runs `operation` on the service under the request lock of `request`, as the dispatcher does.
  template <typename Operation>
  auto Call(RequestInfo& request, Operation operation) {
    service.Lock(request);
    struct Release {
      TpptServObj& service;
      RequestInfo& request;
      ~Release() { service.Unlock(request); }
    } release{service, request};
    return operation(service);
  }

  // The user's folder as the service names it.
  std::filesystem::path UserFolder(const std::string& user) const { return service.UserFolder(user); }

  TempFolder data;
  TpptServObj service;
};

}  // namespace temberlo::test_support
