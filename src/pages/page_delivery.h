// Page delivery for "/": runs the dispatcher on the request's session and writes the skeleton through
// the page-variable and language filters.
#pragma once

#include <functional>
#include <string>

#include "base/request.h"

namespace temberlo {

struct PageContext {
  std::function<bool()> authenticate = {};  // the authentication rule on this request's session
  std::string server_version = {};          // the program's file version text, shown on every page
  std::string update_notice_url = {};       // empty: the page loads no update-notice script
};

struct PageResult {
  std::string body;        // the finished page (UTF-8 HTML)
  bool logged_in = false;  // this request logged a user in: the caller renews the session id
};

// Performs login, logout, module switch and language change on the request's session (which must be
// set) and returns the page.
PageResult GivePage(RequestInfo& request, const PageContext& context);

}  // namespace temberlo
