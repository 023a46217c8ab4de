/*
 * Decides which page a request to "/" gets, changing the session along the way. CreateDispObj
 * first applies logout and login to the session's UserName and Password, then calls the shared
 * authentication rule, which sees the session as just changed. Only when that rule passes does
 * GetModulePage apply module and language changes and pick a page by the session's "module" value.
 */
#include "pages/dispatcher.h"

#include <stdexcept>
#include <utility>

namespace temberlo {

TBaseDispathcer::TBaseDispathcer(RequestInfo& ARequestInfo, TAuthFunc AuthFunc)
    : FRQInfo(ARequestInfo), FAuthFunc(std::move(AuthFunc)) {
  if (!FRQInfo.session) throw std::logic_error("A page request without a session");
  if (!FAuthFunc || !*FAuthFunc) throw std::logic_error("A page request without an authentication rule");
}

std::unique_ptr<TBaseDispObject> TBaseDispathcer::GetDispObj(std::unique_ptr<TBaseDispathcer> Dispatcher) {
  return Dispatcher->CreateDispObj();
}

std::unique_ptr<TBaseDispObject> TDisp::CreateDispObj() {
  Session& session = *FRQInfo.session;
  const std::string func = FRQInfo.Field("func");
  if (func == "logout") {
    session.Set("UserName", {});
    session.Set("Password", {});
  }
  // A login is taken only when no user is held, so an authorize request in a logged-in session
  // keeps the present user.
  if (func == "authorize" && session.Get("UserName").empty()) {
    session.Set("UserName", FRQInfo.Field("user"));
    session.Set("Password", FRQInfo.Field("passw"));
  }
  if (!(*FAuthFunc)()) {
    // Clearing the name on failure means a non-empty UserName afterwards shows that the rule
    // passed; page delivery's logged_in test depends on this.
    session.Set("UserName", {});
    return std::make_unique<TAuthPage>();
  }
  return GetModulePage();
}

std::unique_ptr<TBaseDispObject> TDisp::GetModulePage() {
  Session& session = *FRQInfo.session;
  const std::string func = FRQInfo.Field("func");
  if (func == "module_switch") session.Set("module", FRQInfo.Field("module"));
  if (func == "langchange") session.Set("lang", FRQInfo.Field("module"));
  const std::string m = session.Get("module");
  if (m == "fileman") return std::make_unique<TFileMan>();
  if (m == "present") return std::make_unique<TPresentPage>();
  // Any other module value, or settings without isAdmin equal to "true", falls back to the home
  // page.
  if (m == "settings" && session.Get("isAdmin") == "true") return std::make_unique<TSettingsPage>();
  return std::make_unique<THomePage>();
}

std::unique_ptr<TBaseDispathcer> NewTDisp(RequestInfo& ARequestInfo, TAuthFunc AuthFunc) {
  return std::make_unique<TDisp>(ARequestInfo, std::move(AuthFunc));
}

TDispatcherClass DispatcherClass = &NewTDisp;

}  // namespace temberlo
