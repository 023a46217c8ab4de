// The browser sessions of the HTTP front: found by the session cookie, started automatically, ended
// after a time without requests.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "base/request.h"

namespace temberlo {

inline constexpr char kSessionCookie[] = "TEMBERLO_SESSION";

class SessionStore {
 public:
  using Clock = std::chrono::steady_clock;
  explicit SessionStore(std::chrono::milliseconds timeout = std::chrono::milliseconds(300000),
                        std::size_t max_sessions = 100000);

  // The live session of that id, touched; null when there is none or it has expired.
  std::shared_ptr<Session> Find(const std::string& id);
  // A new, empty session with a fresh random id, kept in the store.
  std::shared_ptr<Session> Start();
  // A new, empty session for a request without a valid cookie; it joins the store only through Keep,
  // so that requests that never store anything (assets, a client without cookies) leave nothing behind.
  std::shared_ptr<Session> Provisional();
  // After a request: keeps a session that now holds values. True when the browser needs its cookie
  // (the session is in the store under an id the request did not carry).
  bool Keep(const std::shared_ptr<Session>& session, const std::string& cookie_id);
  // A new id for the session's values (at login): the old id stops working.
  std::shared_ptr<Session> Renew(const std::shared_ptr<Session>& old);
  // Ends expired sessions; called from Find/Start now and then.
  void Sweep();
  std::size_t Count();

  // For tests: pretends that `elapsed` has passed.
  void AdvanceClockForTesting(std::chrono::milliseconds elapsed);

 private:
  struct Entry {
    std::shared_ptr<Session> session;
    Clock::time_point last_used;
  };
  Clock::time_point Now() const { return Clock::now() + skew_; }
  std::string NewId();
  void SweepLocked(Clock::time_point now);
  void InsertLocked(const std::shared_ptr<Session>& session, Clock::time_point now);

  const std::chrono::milliseconds timeout_;
  const std::size_t max_sessions_;
  std::mutex lock_;  // guards entries_, skew_, last_sweep_
  std::map<std::string, Entry> entries_;
  std::chrono::milliseconds skew_{0};
  Clock::time_point last_sweep_;
};

}  // namespace temberlo
