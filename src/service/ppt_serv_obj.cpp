#include "service/ppt_serv_obj.h"

#include <filesystem>
#include <system_error>

#include "presenter/presentation_app.h"

namespace temberlo {

TpptServObj::TpptServObj(ServiceOptions options) : DataDir(options.DataDir), options_(std::move(options)) {
  // A folder that cannot be made is not reported here: reads then give defaults and writes fail.
  std::error_code ignored;
  std::filesystem::create_directories(DataDir, ignored);
}

TpptServObj::~TpptServObj() {
  CV.reset();
  if (PPApp) {
    try {
      PPApp->Quit();
    } catch (...) {
      // The program is ending; an application that cannot be told to quit is left to itself.
    }
    PPApp.reset();
  }
}

void TpptServObj::Lock(RequestInfo& RI) {
  FLock.lock();
  FLocked = true;
  FRI = &RI;
}

void TpptServObj::Unlock(const RequestInfo& caller) {
  // Only the holder reads FLocked/FRI here: FRI == &caller is true only for the request that took the
  // lock and has not released it, since a releasing holder clears FRI before unlocking.
  if (FRI != &caller || !FLocked) return;
  FLocked = false;
  FRI = nullptr;
  FLock.unlock();
}

RequestInfo& TpptServObj::Current() const { return *FRI; }

std::string TpptServObj::SettingsPath() const { return DataDir + "settings.ini"; }

}  // namespace temberlo
