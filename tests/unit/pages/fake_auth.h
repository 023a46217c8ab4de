// A stand-in for the authentication rule: a fixed account list checked against the session, writing
// "isAdmin" the way the real list check does, and one name admitted by the "operating system" only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/request.h"

namespace temberlo::testing {

inline std::function<bool()> FakeAuth(const std::shared_ptr<Session>& session) {
  return [session] {
    const std::string user = session->Get("UserName");
    const std::string password = session->Get("Password");
    const bool listed_admin = user == "alice" && password == "pw";
    const bool listed_user =
        (user == "bob" && password == "pw2") ||
        (!user.empty() && user != "alice" && user != "bob" && user != "carol" && password == "pw");
    session->Set("isAdmin", listed_admin ? "true" : "false");
    const bool os_logon = user == "carol" && password == "os";
    return listed_admin || listed_user || os_logon;
  };
}

}  // namespace temberlo::testing
