// The presentation service: the data folder, the settings, the accounts, the uploaded files and the
// slide show. Its public remote operations are what "/json" calls by name, one at a time under the
// request lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "base/request.h"
#include "service/records.h"

namespace temberlo {

class IniFile;
class TdlRecords;
namespace presenter {
class PresentationApp;
class PresentationAppFactory;
class SlideShowView;
}  // namespace presenter

// What the service needs from the program at construction.
struct ServiceOptions {
  std::string DataDir;                               // with a trailing separator
  presenter::PresentationAppFactory* Presenters;     // not owned
  TdlRecords* Uploads;                               // not owned: the process-wide upload registry
  std::string InitialAdminPassword;                  // used while settings.ini has no AdminPassword
};

class TpptServObj {
 public:
  explicit TpptServObj(ServiceOptions options);  // Create
  ~TpptServObj();                                 // Destroy: quits a running presentation application
  TpptServObj(const TpptServObj&) = delete;
  TpptServObj& operator=(const TpptServObj&) = delete;

  // The request lock. Unlock releases it only when `caller` is the request that holds it.
  void Lock(RequestInfo& RI);
  void Unlock(const RequestInfo& caller);

  // Remote operations, in declaration order (the dispatcher's table follows this order).
  Tca proc1(std::int32_t count);
  TFileUploadProgressRec proc2();
  TFileUploadProgressRec GetFileUploadProgress(const std::string& dl_id);
  Tfra getFileList();
  std::string getLastFile();
  std::string DeleteFiles(const std::string& files);
  std::string StartPresent(const std::string& pfile);        // main thread
  TPresRecord GetCurrPresRec();                              // main thread
  TPresRecord GetCurrPresRecEx();                            // main thread
  std::string MakeImg(std::int32_t Idx);                     // main thread
  TPresRecord GoSlide(std::int32_t Idx);                     // main thread
  TPresRecord Next();                                        // main thread
  TPresRecord SkipAnimation();                               // main thread
  std::string StopPresent();                                 // main thread
  std::string UpdateUser(const std::string& User, const std::string& Password, bool isAdmin);  // main
  std::string DelUser(const std::string& User);              // main thread
  Tulist getUserList();
  TSettsRec GetConfig();
  std::string SetConfig(bool AllowWinAuth, std::int32_t ServerPort);

  // For the program's own use.
  void LoadUsers(const IniFile& ini);
  bool Auth(RequestInfo& RI);
  // The authentication rule: Auth, then the operating-system logon when allowed at start.
  bool Authenticate(RequestInfo& RI, bool allow_os_logon);
  void UpdateUIni(const TUserRec& UR);
  void UpdateUIniOnDel();

  // Paths, for the endpoints.
  std::string SettingsPath() const;
  // The folder of a user (name as the session holds it), with a trailing separator: the case-folded
  // name below DataDir. Throws std::runtime_error when the name cannot name a folder (see user_name.h).
  std::string UserFolder(const std::string& user_name) const;
  // Completes an upload: moves the temporary file into the user's folder under `file_name`. Answers
  // "Ok"; throws std::runtime_error with the reason when the name is refused or taken or the move
  // fails, and then the temporary file is deleted.
  std::string AcceptUpload(const std::string& user_name, const std::string& temp_path,
                           const std::string& file_name);
  // The image of slide `idx_field` of the presentation named by `file_field` (the raw form value) in
  // the folder of the show's owner; empty when the request is unusable or the image does not exist.
  // Safe without the request lock.
  std::string SlideImagePath(const std::string& file_field, const std::string& idx_field) const;

  std::string DataDir;
  std::string cPpath;
  std::unique_ptr<presenter::PresentationApp> PPApp;  // null: no show
  std::unique_ptr<presenter::SlideShowView> CV;
  std::string OwningUser;  // written under owner_guard_ as well, for SlideImagePath
  Tulist Users;

 private:
  RequestInfo& Current() const;  // the request that holds the lock
  bool CallerIsAdmin() const;    // the current request's session has "isAdmin" "true"

  ServiceOptions options_;
  std::mutex FLock;              // the request lock
  // Written only by the holder of FLock; atomic because Unlock reads them to tell whether its caller
  // is the holder.
  std::atomic<bool> FLocked{false};
  std::atomic<RequestInfo*> FRI{nullptr};  // the current request
  mutable std::shared_mutex users_guard_;  // the account-list guard: guards Users
  mutable std::mutex owner_guard_;         // guards OwningUser for readers without the request lock
};

}  // namespace temberlo
