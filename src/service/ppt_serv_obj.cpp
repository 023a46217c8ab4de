#include "service/ppt_serv_obj.h"

#include <filesystem>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "base/text.h"
#include "base/utf8_path.h"
#include "platform/data_folder.h"
#include "presenter/presentation_app.h"
#include "service/ini_file.h"
#include "service/session_value.h"
#include "service/user_name.h"

namespace temberlo {

TpptServObj::TpptServObj(ServiceOptions options) : DataDir(options.DataDir), options_(std::move(options)) {
  // A folder that cannot be made is not reported here: reads then give defaults and writes fail.
  std::error_code ignored;
  std::filesystem::create_directories(PathFromUtf8(DataDir), ignored);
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

bool TpptServObj::CallerIsAdmin() const { return SessionValue(Current(), "isAdmin") == "true"; }

std::string TpptServObj::SettingsPath() const { return DataDir + "settings.ini"; }

std::string TpptServObj::UserFolder(const std::string& user_name) const {
  const std::string name = SanitizeUtf8(user_name);
  if (UserNameProblem(name)) throw std::runtime_error("This user name cannot have a folder");
  return DataDir + FoldCase(name) + platform::kPathSeparator;
}

TSettsRec TpptServObj::GetConfig() {
  if (!CallerIsAdmin()) throw std::runtime_error("not Ok");
  const IniFile ini = IniFile::Load(SettingsPath());
  TSettsRec settings;
  settings.AllowWinAuth = ini.ReadFlag("General", "AllowWinAuth", false);
  // A stored value that does not fit the record's 32 bits counts as absent.
  const std::int64_t port = ini.ReadInteger("General", "ServerPort", settings.ServerPort);
  if (port >= std::numeric_limits<std::int32_t>::min() && port <= std::numeric_limits<std::int32_t>::max()) {
    settings.ServerPort = static_cast<std::int32_t>(port);
  }
  return settings;
}

std::string TpptServObj::SetConfig(bool AllowWinAuth, std::int32_t ServerPort) {
  if (!CallerIsAdmin()) return "not Ok";
  IniFile::Edit(SettingsPath(), [&](IniFile& ini) {
    ini.WriteFlag("General", "AllowWinAuth", AllowWinAuth);
    ini.WriteInteger("General", "ServerPort", ServerPort);
  });
  return "Ok";
}

}  // namespace temberlo
