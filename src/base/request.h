// What the inner layers see of an HTTP request: its form fields, headers and cookies, and the browser
// session it belongs to. The web layer fills these; the service, pages and uploads only read them.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace temberlo {

// One browser session: text values under text keys. Reading a missing key gives empty text; writing
// empty text removes the key. Safe to use from several connection threads at once.
class Session {
 public:
  explicit Session(std::string id) : id_(std::move(id)) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const std::string& Id() const { return id_; }
  std::string Get(std::string_view key) const;
  void Set(std::string_view key, std::string value);
  bool Empty() const;  // no values (a layer's own data does not count)

  // A slot for a layer's own per-session data (the authentication cache), under the session's lock.
  template <typename T>
  std::shared_ptr<T> Extension(std::string_view name) const;
  void SetExtension(std::string_view name, std::shared_ptr<void> value);
  // Takes over another session's values and layer data (a session renewed under a new id).
  void TakeOver(const Session& other);

 private:
  const std::string id_;
  mutable std::mutex lock_;  // guards values_ and extensions_
  std::map<std::string, std::string, std::less<>> values_;
  std::map<std::string, std::shared_ptr<void>, std::less<>> extensions_;
};

template <typename T>
std::shared_ptr<T> Session::Extension(std::string_view name) const {
  std::lock_guard guard(lock_);
  auto it = extensions_.find(name);
  return it == extensions_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
}

// Form fields are the body's url-encoded pairs, then the query's, percent-decoded: one char per octet.
using FormFields = std::vector<std::pair<std::string, std::string>>;

struct RequestInfo {
  std::string path;           // percent-decoded, without the query
  FormFields fields;          // body pairs first, then query pairs
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::pair<std::string, std::string>> cookies;
  std::shared_ptr<Session> session;

  // The first field of that name, compared without regard to letter case; empty when missing.
  std::string Field(std::string_view name) const;
  std::string Header(std::string_view name) const;
  std::string Cookie(std::string_view name) const;
  bool HasCookie(std::string_view name) const;
};

}  // namespace temberlo
