#include "web/session_store.h"

#include <cstring>

#include "platform/random.h"

namespace temberlo {

SessionStore::SessionStore(std::chrono::milliseconds timeout, std::size_t max_sessions)
    : timeout_(timeout), max_sessions_(max_sessions), last_sweep_(Clock::now()) {}

std::string SessionStore::NewId() {
  // The system generator is asked for many ids' worth at a time, per thread: one request without a
  // cookie then costs no system call for its id.
  constexpr std::size_t kIdBytes = 16;
  thread_local unsigned char pool[kIdBytes * 32];
  thread_local std::size_t used = sizeof pool;
  if (used == sizeof pool) {
    platform::RandomBytes(pool, sizeof pool);
    used = 0;
  }
  unsigned char bytes[kIdBytes];
  std::memcpy(bytes, pool + used, kIdBytes);
  std::memset(pool + used, 0, kIdBytes);  // an id handed out is not kept
  used += kIdBytes;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  for (unsigned char b : bytes) {
    id += kHex[b >> 4];
    id += kHex[b & 15];
  }
  return id;
}

void SessionStore::SweepLocked(Clock::time_point now) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    it = now - it->second.last_used >= timeout_ ? entries_.erase(it) : std::next(it);
  }
  last_sweep_ = now;
}

std::shared_ptr<Session> SessionStore::Find(const std::string& id) {
  std::lock_guard guard(lock_);
  const auto now = Now();
  if (now - last_sweep_ > std::chrono::seconds(30)) SweepLocked(now);
  auto it = entries_.find(id);
  if (it == entries_.end()) return nullptr;
  if (now - it->second.last_used >= timeout_) {
    entries_.erase(it);
    return nullptr;
  }
  it->second.last_used = now;
  return it->second.session;
}

void SessionStore::InsertLocked(const std::shared_ptr<Session>& session, Clock::time_point now) {
  if (entries_.size() >= max_sessions_) {
    SweepLocked(now);
    // Still full of live sessions: the one unused for the longest time gives way.
    if (entries_.size() >= max_sessions_) {
      auto oldest = entries_.begin();
      for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->second.last_used < oldest->second.last_used) oldest = it;
      }
      entries_.erase(oldest);
    }
  }
  entries_[session->Id()] = Entry{session, now};
}

std::shared_ptr<Session> SessionStore::Start() {
  auto session = std::make_shared<Session>(NewId());
  std::lock_guard guard(lock_);
  InsertLocked(session, Now());
  return session;
}

std::shared_ptr<Session> SessionStore::Provisional() { return std::make_shared<Session>(NewId()); }

bool SessionStore::Keep(const std::shared_ptr<Session>& session, const std::string& cookie_id) {
  if (session->Id() == cookie_id) return false;
  // An empty session is never one the store handed out under a new id (a renewed session holds the
  // login), so the common case of a request without cookie takes no lock here.
  if (session->Empty()) return false;
  std::lock_guard guard(lock_);
  if (entries_.count(session->Id()) != 0) return true;
  if (session->Empty()) return false;
  InsertLocked(session, Now());
  return true;
}

std::shared_ptr<Session> SessionStore::Renew(const std::shared_ptr<Session>& old) {
  auto fresh = std::make_shared<Session>(NewId());
  fresh->TakeOver(*old);  // the values and the authentication already checked
  std::lock_guard guard(lock_);
  entries_.erase(old->Id());
  InsertLocked(fresh, Now());
  return fresh;
}

void SessionStore::Sweep() {
  std::lock_guard guard(lock_);
  SweepLocked(Now());
}

std::size_t SessionStore::Count() {
  std::lock_guard guard(lock_);
  return entries_.size();
}

void SessionStore::AdvanceClockForTesting(std::chrono::milliseconds elapsed) {
  std::lock_guard guard(lock_);
  skew_ += elapsed;
}

}  // namespace temberlo
