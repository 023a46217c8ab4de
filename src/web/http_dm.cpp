/*
 * Implements the HttpHandler side of the web front. The server first calls CreatePostStream, which
 * picks where a body goes, then calls HandleRequest, which routes by path to the page builder, the
 * JSON dispatcher, slide images, uploads, embedded assets, or 404. Every login check goes through
 * Authenticate, so the AllowWinAuth setting applies everywhere. Construction builds the service
 * object, then loads settings through it, then the dispatcher. The server exists only once Listen
 * is called.
 */
#include "web/http_dm.h"

#include <cctype>


#include "base/text.h"
#include "pages/page_delivery.h"
#include "platform/file_times.h"
#include "resources/text_resources.h"
#include "service/ini_file.h"
#include "upload/dl_records.h"
#include "upload/mpart_form_stream.h"
#include "upload/post_stream.h"
#include "web/dispatcher.h"
#include "web/http_date.h"

namespace temberlo {

namespace {

std::time_t FileTime(const std::string& path) {
  // A file whose write time cannot be read counts as time 0.
  return static_cast<std::time_t>(platform::LastWriteTime(path).value_or(0));
}

// An unreadable or absent If-Modified-Since counts as the earliest time.
std::time_t IfModifiedSince(const RequestInfo& request) {
  // Because of value_or(0), any comparison against this value treats a missing header as older
  // than every file.
  return ParseHttpDate(request.Header("If-Modified-Since")).value_or(0);
}

}  // namespace

ThttpDM::ThttpDM(StationOptions options) : options_(std::move(options)) {
  // The executable's write time serves as the Last-Modified of every embedded asset.
  ServDate = FileTime(options_.executable_path);
  server_version_ = options_.server_version;
  // SO must exist before LoadConfig, which reads SO->SettingsPath() and calls SO->LoadUsers.
  SO = std::make_unique<TpptServObj>(ServiceOptions{
      .DataDir = options_.data_dir,
      .Presenters = options_.presenters,
      .Uploads = options_.uploads,
      .InitialAdminPassword = options_.initial_admin_password,
  });
  LoadConfig();
  // Maps a request path to its content type and the id of the text resource that holds its bytes.
  DocToResMap = {
      {"/img/powerpoint-logo.png", {"image/png", "pptlogo"}},
      {"/img/hr-line.png", {"image/png", "horline"}},
      {"/img/gradient1.png", {"image/png", "gradient1"}},
      {"/styles.css", {"text/css", "stylescss"}},
      {"/jquery.js", {"application/x-javascript", "jqueryjs"}},
      {"/home.js", {"application/x-javascript", "homejs"}},
      {"/fileman.js", {"application/x-javascript", "filemanjs"}},
      {"/present.js", {"application/x-javascript", "presentjs"}},
      {"/settings.js", {"application/x-javascript", "settingsjs"}},
  };
  dispatcher_ = std::make_unique<Dispatcher>(*SO, *options_.main_thread,
                                             [this](RequestInfo& request) { return Authenticate(request); });
}

// Stopping first joins every server thread, so no request still runs while the members are
// destroyed.
ThttpDM::~ThttpDM() { StopServer(); }

void ThttpDM::LoadConfig() {
  const IniFile ini = IniFile::Load(SO->SettingsPath());
  // The port is 16 bits wide: only the low 16 bits of the stored value count.
  default_port_ = static_cast<std::uint16_t>(ini.ReadInteger("General", "ServerPort", 8081) & 0xFFFF);
  AllowWinAuth = ini.ReadFlag("General", "AllowWinAuth", false);
  update_notice_url_ = ini.ReadString("General", "UpdateNoticeUrl");
  SO->LoadUsers(ini);
}

void ThttpDM::Listen() {
  // The server keeps references to this object and to sessions_, so both must outlive it.
  http = std::make_unique<HttpServer>(*this, sessions_);
  http->Listen(default_port_);
}

void ThttpDM::StopServer() {
  if (http) http->Stop();
}

// Returns 0 before Listen has been called.
std::uint16_t ThttpDM::BoundPort() const { return http ? http->Port() : 0; }

bool ThttpDM::Authenticate(RequestInfo& request) { return SO->Authenticate(request, AllowWinAuth); }

PostBody ThttpDM::CreatePostStream(RequestInfo& request) {
  PostBody post;
  const auto boundary = MultipartBoundary(request.Header("Content-Type"));
  // A body that is not multipart gets an empty PostBody, and the server then reads it into memory.
  if (!boundary) return post;
  // Nothing of a multipart body reaches the disk before the session has passed the login check.
  if (!Authenticate(request)) {
    HttpAnswer refusal;
    refusal.content_type = "text/html";
    refusal.body = "not Ok";
    post.refusal = std::move(refusal);
    return post;
  }
  // The announced Content-Length and the session id go to the multipart parser together with the
  // upload registry.
  post.stream = std::make_unique<Tmpartformstream>(*boundary, AnnouncedBodySize(request.Header("Content-Length")),
                                                   *options_.uploads, request.session->Id());
  return post;
}

HttpAnswer ThttpDM::HandleRequest(RequestInfo& request, ByteStream* post_stream) {
  HttpAnswer answer;
  const std::string& path = request.path;
  if (path == "/") {
    answer.content_type = "text/html";
    answer.body = GivePage(request);
  } else if (path == "/json") {
    answer.content_type = "application/json";
    answer.body = dispatcher_->Dispatch(request);
  } else if (path == "/getslide") {
    HttpAnswer slide = SlideAnswer(request);
    // Only a file or a 304 is returned directly. A refused or missing image falls through as a
    // bodiless 200, so the server sends its default page and the language cookie is added.
    if (!slide.file_path.empty() || slide.status == 304) return slide;
  } else if (path == "/upload_file") {
    answer.content_type = "text/html";
    answer.body = HandleFileUpload(request, post_stream);
  } else if (auto asset = DocToResMap.find(path); asset != DocToResMap.end()) {
    answer = AssetAnswer(asset->second, request);
  } else {
    answer.status = 404;
  }
  // This runs for every answer that reaches here, 404 included.
  KeepLanguageCookie(request, answer);
  return answer;
}

HttpAnswer ThttpDM::AssetAnswer(const TResMapRecord& asset, const RequestInfo& request) const {
  HttpAnswer answer;
  answer.content_type = asset.ContentType;
  answer.headers = {{"Last-Modified", FormatHttpDate(ServDate)},
                    {"Date", FormatHttpDate(ServDate)},
                    {"Cache-Control", "public"}};
  // Cache-Control and Last-Modified are kept on the 304 as well.
  if (IfModifiedSince(request) >= ServDate) {
    answer.status = 304;
    return answer;
  }
  MemoryStream stream;
  TextResToStream(asset.ResId, stream);
  answer.body = stream.TakeBytes();
  return answer;
}

// The conditional file answer of a slide image; an empty file_path with status 200 means "no image".
HttpAnswer ThttpDM::SlideAnswer(RequestInfo& request) {
  HttpAnswer answer;
  if (!Authenticate(request)) return answer;
  const std::string image = SO->SlideImagePath(request.Field("file"), request.Field("idx"));
  if (image.empty()) return answer;
  const std::time_t written = FileTime(image);
  const std::time_t asked = IfModifiedSince(request);
  // A file time within less than 2 seconds of the client's date counts as unchanged, in either
  // direction. For example, written 1000 and asked 1001 gives a 304, while an asked value of 0 (no
  // header) always sends the file.
  if (asked != 0 && (asked > written ? asked - written : written - asked) < 2) {
    answer.status = 304;
    return answer;
  }
  answer.file_path = image;
  answer.content_type = "image/png";
  // Because of this Date header, the server does not add its own current Date.
  answer.headers = {{"Date", FormatHttpDate(written)}};
  return answer;
}

std::string ThttpDM::GivePage(RequestInfo& request) {
  PageContext context;
  // The request is captured by reference. This is only valid because the page is built during this
  // call.
  context.authenticate = [this, &request] { return Authenticate(request); };
  context.server_version = server_version_;
  context.update_notice_url = update_notice_url_;
  PageResult page = temberlo::GivePage(request, context);
  // The renewed session replaces request.session, so the answer that follows carries the new
  // session.
  if (page.logged_in) request.session = sessions_.Renew(request.session);
  return std::move(page.body);
}

std::string ThttpDM::HandleFileUpload(RequestInfo& request, ByteStream* post_stream) {
  // The cast yields null for a url-encoded body or a request without one.
  auto* parser = dynamic_cast<Tmpartformstream*>(post_stream);
  // Requests that are not multipart reach this point without the check done in CreatePostStream.
  if (!Authenticate(request)) return "not Ok";
  if (parser == nullptr) return "Ok";
  std::optional<TdlRecord> upload = parser->TakeUpload();
  if (!upload) return "Ok";
  try {
    return SO->AcceptUpload(request.session->Get("UserName"), upload->tmpfilename, upload->filename);
  } catch (const std::exception& error) {
    return error.what();  // a name that is taken, or a move that failed: the page shows the text
  }
}

void ThttpDM::KeepLanguageCookie(const RequestInfo& request, HttpAnswer& answer) const {
  const std::string language = request.session->Get("lang");
  if (language.empty()) return;
  // No cookie is sent when the browser already holds the same value.
  if (request.HasCookie("lang") && request.Cookie("lang") == language) return;
  // The language id comes from a form field: anything but plain characters is escaped, so that it
  // can never add a header or a cookie attribute.
  std::string value;
  // Example: "pt BR" becomes "pt%20BR", because byte 0x20 gives kHex[2] and kHex[0].
  for (const unsigned char c : language) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
      value += static_cast<char>(c);
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      value += '%';
      value += kHex[c >> 4];
      value += kHex[c & 15];
    }
  }
  answer.headers.emplace_back("Set-Cookie",
                              "lang=" + value + "; expires=" + FormatHttpDate(AddOneMonth(std::time(nullptr))));
}

}  // namespace temberlo
