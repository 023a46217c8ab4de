// The web server module: owns the presentation service, the asset table and the HTTP server, and routes
// every request by its path.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <string>

#include "base/main_thread.h"
#include "service/ppt_serv_obj.h"
#include "web/http_answer.h"
#include "web/http_server.h"
#include "web/session_store.h"

namespace temberlo {

class Dispatcher;
class TdlRecords;
namespace presenter {
class PresentationAppFactory;
}

struct TResMapRecord {
  std::string ContentType;
  std::string ResId;
};

struct StationOptions {
  std::string data_dir;                                // with a trailing separator
  std::string executable_path;                         // the program's own file
  std::string server_version;                          // the version text the pages show
  presenter::PresentationAppFactory* presenters = nullptr;
  TdlRecords* uploads = nullptr;                       // the process-wide upload registry
  MainThreadQueue* main_thread = nullptr;
  std::string initial_admin_password;
};

class ThttpDM final : public HttpHandler {
 public:
  // Reads the executable's time and version, creates the service, loads the settings and fills the
  // asset table. Does not listen yet.
  explicit ThttpDM(StationOptions options);
  ~ThttpDM() override;

  // Starts the server on the configured port; throws std::runtime_error when it cannot listen.
  void Listen();
  // Stops serving: no request reaches the service after this returns.
  void StopServer();
  std::uint16_t DefaultPort() const { return default_port_; }
  std::uint16_t BoundPort() const;
  const std::string& ServerVersion() const { return server_version_; }

  PostBody CreatePostStream(RequestInfo& request) override;        // httpCreatePostStream
  HttpAnswer HandleRequest(RequestInfo& request, ByteStream* post_stream) override;  // httpCommandGet

  std::unique_ptr<TpptServObj> SO;
  bool AllowWinAuth = false;

 private:
  void LoadConfig();
  bool Authenticate(RequestInfo& request);
  HttpAnswer AssetAnswer(const TResMapRecord& asset, const RequestInfo& request) const;
  HttpAnswer SlideAnswer(RequestInfo& request);
  std::string GivePage(RequestInfo& request);
  std::string HandleFileUpload(RequestInfo& request, ByteStream* post_stream);
  void KeepLanguageCookie(const RequestInfo& request, HttpAnswer& answer) const;

  StationOptions options_;
  std::time_t ServDate = 0;
  std::string server_version_;
  std::string update_notice_url_;
  std::uint16_t default_port_ = 8081;
  std::map<std::string, TResMapRecord> DocToResMap;
  SessionStore sessions_;
  std::unique_ptr<Dispatcher> dispatcher_;
  std::unique_ptr<HttpServer> http;
};

}  // namespace temberlo
