// The page dispatcher: carries out login, logout, module switch and language change on the session
// and chooses the page object for a request to "/".
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/request.h"
#include "pages/disp_objects.h"

namespace temberlo {

// The authentication rule applied to one request's session; shared between its holders.
using TAuthFunc = std::shared_ptr<const std::function<bool()>>;

class TBaseDispathcer {
 public:
  TBaseDispathcer(RequestInfo& ARequestInfo, TAuthFunc AuthFunc);
  virtual ~TBaseDispathcer() = default;
  TBaseDispathcer(const TBaseDispathcer&) = delete;
  TBaseDispathcer& operator=(const TBaseDispathcer&) = delete;

  // Asks the dispatcher for its page object and releases the dispatcher: one dispatcher serves one
  // call. The caller owns the page object.
  static std::unique_ptr<TBaseDispObject> GetDispObj(std::unique_ptr<TBaseDispathcer> Dispatcher);

 protected:
  virtual std::unique_ptr<TBaseDispObject> CreateDispObj() = 0;

  RequestInfo& FRQInfo;
  TAuthFunc FAuthFunc;
};

class TDisp final : public TBaseDispathcer {
 public:
  using TBaseDispathcer::TBaseDispathcer;

 protected:
  std::unique_ptr<TBaseDispObject> CreateDispObj() override;

 private:
  std::unique_ptr<TBaseDispObject> GetModulePage();
};

// The dispatcher factory that page delivery instantiates. It starts as TDisp's; a program or a test may
// set another before any request is served, and it is only read afterwards.
using TDispatcherClass = std::unique_ptr<TBaseDispathcer> (*)(RequestInfo& ARequestInfo, TAuthFunc AuthFunc);
extern TDispatcherClass DispatcherClass;

std::unique_ptr<TBaseDispathcer> NewTDisp(RequestInfo& ARequestInfo, TAuthFunc AuthFunc);

}  // namespace temberlo
