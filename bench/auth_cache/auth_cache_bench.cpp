// The authentication rule for an account with a stored hash (production hashing cost): a session that
// checks again (the cached path every request takes) against a session that logs in (one hash).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "base/request.h"
#include "service/ini_file.h"
#include "service/password_hash.h"
#include "service/ppt_serv_obj.h"

namespace temberlo {
namespace {

namespace fs = std::filesystem;

// Builds a data folder named after the process id, writes one user whose password is stored only
// as a hash into its settings file, and creates a service that has loaded that user.
class Station {
 public:
  Station() : folder_(fs::temp_directory_path() / ("auth_cache_bench_" + std::to_string(::getpid()))) {
    fs::create_directories(folder_);
    const std::string data_dir = folder_.string() + "/";
    IniFile::Edit(data_dir + "settings.ini", [](IniFile& ini) {
      ini.WriteString("User0", "Name", "bob");
      ini.WriteString("User0", "Password", HashPassword("secret"));
    });
    // The service is created first, and LoadUsers then reads the settings file written above. No
    // presenter factory or upload store is given, because only Authenticate is exercised.
    service_ = std::make_unique<TpptServObj>(ServiceOptions{
        .DataDir = data_dir, .Presenters = nullptr, .Uploads = nullptr, .InitialAdminPassword = {}});
    service_->LoadUsers(IniFile::Load(data_dir + "settings.ini"));
  }
  // The service is released before the folder is removed, so nothing it owns still refers into
  // that folder.
  ~Station() {
    service_.reset();
    fs::remove_all(folder_);
  }
  TpptServObj& service() { return *service_; }

 private:
  fs::path folder_;
  std::unique_ptr<TpptServObj> service_;
};

// Builds a request whose session holds the plain name and password, as a login form leaves them.
RequestInfo LoggedIn() {
  RequestInfo request;
  request.session = std::make_shared<Session>("bench");
  request.session->Set("UserName", "bob");
  request.session->Set("Password", "secret");
  return request;
}

// One request and session serve every iteration, which is the repeated check that the header
// comment calls the cached path.
void BM_AuthenticateSameSession(benchmark::State& state) {
  Station station;
  RequestInfo request = LoggedIn();
  for (auto _ : state) benchmark::DoNotOptimize(station.service().Authenticate(request, false));
}
BENCHMARK(BM_AuthenticateSameSession);

// Each iteration builds a new session, so every call is a first login, hence the millisecond unit.
void BM_AuthenticateNewSession(benchmark::State& state) {
  Station station;
  for (auto _ : state) {
    RequestInfo request = LoggedIn();
    benchmark::DoNotOptimize(station.service().Authenticate(request, false));
  }
}
BENCHMARK(BM_AuthenticateNewSession)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace temberlo
