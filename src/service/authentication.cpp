// The authentication rule: the session's name and password checked against the account list, then,
// when allowed, by the operating system. Each session remembers its last outcome against the account's
// stored hash, so that the slow hash runs once per login rather than on every request, while a changed
// password or a deleted account no longer matches what the session remembers.
#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>

#include "base/text.h"
#include "platform/logon.h"
#include "service/password_hash.h"
#include "service/ppt_serv_obj.h"
#include "service/user_name.h"

namespace temberlo {

namespace {

using Digest = CredentialsDigest;

constexpr char kListCacheName[] = "service.auth.list";
constexpr char kOsCacheName[] = "service.auth.os";
// An operating-system logon is asked again after this long, so that a locked system account loses
// access soon without every request paying for the check.
constexpr std::chrono::seconds kOsLogonLifetime{60};

// The last hash check of one session.
struct ListCheck {
  std::mutex lock;  // guards the fields below
  std::optional<Digest> credentials;
  std::string stored;  // the account's stored hash at the time of the check
  bool matched = false;
};

// The last operating-system logon that succeeded for one session.
struct OsCheck {
  std::mutex lock;  // guards the fields below
  std::optional<Digest> credentials;
  std::chrono::steady_clock::time_point when;
};

template <typename T>
std::shared_ptr<T> SessionCache(Session& session, const char* name) {
  auto cache = session.Extension<T>(name);
  if (!cache) {
    // Two requests of one session may both get here; either cache serves.
    cache = std::make_shared<T>();
    session.SetExtension(name, cache);
  }
  return cache;
}

bool CheckPassword(Session& session, const std::string& name, const std::string& password,
                   const std::string& stored) {
  if (!IsPasswordHash(stored)) return PasswordMatches(password, stored);  // clear: cheap, nothing kept
  const Digest credentials = CredentialDigest(name, password);
  auto cache = SessionCache<ListCheck>(session, kListCacheName);
  {
    std::lock_guard guard(cache->lock);
    if (cache->credentials == credentials && cache->stored == stored) return cache->matched;
  }
  const bool matched = PasswordMatches(password, stored);
  std::lock_guard guard(cache->lock);
  cache->credentials = credentials;
  cache->stored = stored;
  cache->matched = matched;
  return matched;
}

}  // namespace

bool TpptServObj::Auth(RequestInfo& RI) {
  if (!RI.session) return false;
  Session& session = *RI.session;
  // The session holds the octets as the login form sent them; accounts hold decoded text.
  const std::string name = SanitizeUtf8(session.Get("UserName"));
  const std::string password = SanitizeUtf8(session.Get("Password"));

  std::optional<TUserRec> account;
  {
    std::shared_lock guard(users_guard_);
    for (const TUserRec& candidate : Users) {
      if (SameUserName(candidate.UserName, name)) {
        account = candidate;
        break;  // the first account of that name decides
      }
    }
  }
  // A session that has not typed a name and a password is never logged in, whatever a hand-edited
  // file holds.
  const bool matched = account && !name.empty() && !password.empty() &&
                       CheckPassword(session, name, password, account->UserPass);
  session.Set("isAdmin", matched && account->UserIsAdmin ? "true" : "false");
  return matched;
}

bool TpptServObj::Authenticate(RequestInfo& RI, bool allow_os_logon) {
  if (Auth(RI)) return true;
  if (!allow_os_logon || !RI.session) return false;
  Session& session = *RI.session;
  const std::string name = SanitizeUtf8(session.Get("UserName"));
  const std::string password = SanitizeUtf8(session.Get("Password"));
  if (name.empty() || password.empty()) return false;

  const Digest credentials = CredentialDigest(name, password);
  auto cache = SessionCache<OsCheck>(session, kOsCacheName);
  const auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard guard(cache->lock);
    if (cache->credentials == credentials && now - cache->when < kOsLogonLifetime) return true;
  }
  if (!platform::OsLogon(name, password)) return false;
  std::lock_guard guard(cache->lock);
  cache->credentials = credentials;
  cache->when = now;
  return true;
}

}  // namespace temberlo
