// The users' file store: listing, the latest file, deleting, completing uploads, upload progress, and
// the slide images of the running show.
#include <filesystem>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>

#include "base/text.h"
#include "base/utf8_path.h"
#include "platform/file_times.h"
#include "platform/folder_entries.h"
#include "presenter/presentation_app.h"
#include "service/comma_list.h"
#include "service/file_name.h"
#include "service/ppt_serv_obj.h"
#include "service/session_value.h"
#include "upload/dl_records.h"

namespace temberlo {

namespace {

constexpr char kOk[] = "Ok";
constexpr char kNotOk[] = "not Ok";
// Upper bound for proc1; a negative count passes this check and yields an empty sequence.
constexpr std::int32_t kMaxProc1Count = 1'000'000;

// Creates the folder when missing; false when it cannot be made.
bool EnsureFolder(const std::string& folder) {
  std::error_code error;
  // Errors are ignored here; the directory test below decides the answer, also for a folder that
  // already existed.
  std::filesystem::create_directories(PathFromUtf8(folder), error);
  return std::filesystem::is_directory(PathFromUtf8(folder), error);
}

// Serialises completing uploads, so that the check for a name taken in another letter case and the
// move cannot interleave with another upload of the same name.
std::mutex& UploadMoveLock() {
  // A function-local static, created on first use and shared by every upload.
  static std::mutex lock;
  return lock;
}

// The user's folder; nullopt for a name that cannot have one.
std::optional<std::string> FolderOf(const TpptServObj& service, const std::string& user) {
  if (user.empty()) return std::nullopt;
  try {
    // UserFolder throws std::runtime_error for a name that cannot have a folder; that case becomes
    // nullopt.
    return service.UserFolder(user);
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
}

bool IsDecimalDigits(const std::string& text) {
  // Empty text is refused, so an empty index never names "slide.png".
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

Tca TpptServObj::proc1(std::int32_t count) {
  if (count > kMaxProc1Count) {
    throw std::runtime_error("The count " + std::to_string(count) + " is above the limit of " +
                             std::to_string(kMaxProc1Count));
  }
  Tca sequence;
  for (std::int32_t i = 0; i < count; ++i) sequence.push_back(i);
  return sequence;
}

// Fixed values that do not depend on any upload.
TFileUploadProgressRec TpptServObj::proc2() { return {.uSize = 10, .fSize = 100}; }

TFileUploadProgressRec TpptServObj::GetFileUploadProgress(const std::string& dl_id) {
  const RequestInfo& caller = Current();
  // Without an upload table or a session, the answer is the zeroed record.
  if (options_.Uploads == nullptr || !caller.session) return {};
  // The key combines the caller's session id with dl_id.
  const TdlRecord entry = options_.Uploads->GetById(TdlRecords::KeyFor(caller.session->Id(), dl_id));
  return {.uSize = entry.up_sz, .fSize = entry.file_sz};
}

Tfra TpptServObj::getFileList() {
  const std::string user = SessionValue(Current(), "UserName");
  Unlock(Current());
  Tfra files;
  const std::optional<std::string> folder = FolderOf(*this, user);
  // A missing or uncreatable folder gives an empty list rather than an error.
  if (!folder || !EnsureFolder(*folder)) return files;
  for (const platform::PlainFile& file : platform::ListPlainFiles(*folder)) {
    files.push_back({.filename = SanitizeUtf8(file.name),
                     .filesize = file.size,
                     .filetime = platform::FormatFileTime(file.last_write)});
  }
  return files;
}

std::string TpptServObj::getLastFile() {
  const std::string user = SessionValue(Current(), "UserName");
  Unlock(Current());
  const std::optional<std::string> folder = FolderOf(*this, user);
  if (!folder || !EnsureFolder(*folder)) return std::string();
  std::string latest;
  // found decides the first file, so even a file stamped with the minimum time is taken; on equal
  // times the first file listed wins.
  platform::FileTime latest_time = std::numeric_limits<platform::FileTime>::min();
  bool found = false;
  for (const platform::PlainFile& file : platform::ListPlainFiles(*folder)) {
    if (!found || file.last_write > latest_time) {
      found = true;
      latest = file.name;
      latest_time = file.last_write;
    }
  }
  // An empty folder answers "".
  return SanitizeUtf8(latest);
}

std::string TpptServObj::DeleteFiles(const std::string& files) {
  const std::optional<std::string> user_folder = FolderOf(*this, SessionValue(Current(), "UserName"));
  // Without a folder nothing is deleted, and the answer is still "Ok".
  if (!user_folder) return kOk;
  const std::string& folder = *user_folder;
  for (const std::string& item : SplitCommaList(files)) {
    const std::optional<FileName> name = FileName::Make(item);
    if (!name) continue;
    // The stored spelling is found ignoring case, so "Talk.PPTX" deletes "talk.pptx"; folders and
    // other entries that are not plain files are left alone.
    const std::optional<std::string> stored = platform::FindNameIgnoringCase(folder, name->str());
    if (!stored || !platform::IsPlainFile(folder + *stored)) continue;
    // A file that cannot be deleted is passed over; the answer is "Ok" whatever happened.
    std::error_code ignored;
    std::filesystem::remove(PathFromUtf8(folder + *stored), ignored);
  }
  return kOk;
}

std::string TpptServObj::MakeImg(std::int32_t Idx) {
  if (!PPApp || cPpath.empty()) return kNotOk;
  // The running show's base name must itself pass as a FileName to name its image folder.
  const std::optional<FileName> presentation =
      FileName::Make(Utf8FromPath(PathFromUtf8(cPpath).filename()));
  if (!presentation) return kNotOk;
  const std::string folder = UserFolder(OwningUser);
  // An existing image folder in any letter case is reused; otherwise the canonical spelling is
  // used.
  const std::string image_folder = platform::FindNameIgnoringCase(folder, presentation->ImageFolderName())
                                       .value_or(presentation->ImageFolderName());
  const std::string image = folder + image_folder + "/slide" + std::to_string(Idx) + ".png";

  const std::optional<platform::FileTime> image_time = platform::LastWriteTime(image);
  const platform::FileTime presentation_time =
      platform::LastWriteTime(cPpath).value_or(std::numeric_limits<platform::FileTime>::min());
  // An image at least as new as the presentation is served as it is; when the presentation's time
  // cannot be read, min makes any existing image count as fresh.
  if (image_time && *image_time >= presentation_time) return kOk;

  // Only the owner of the running show exports new images; others get only images that already
  // exist.
  if (SessionValue(Current(), "UserName") != OwningUser) return kNotOk;
  // After a failed start by another user, the running show's file lies in someone else's folder; its
  // images must not land among the owner's own.
  if (cPpath.compare(0, folder.size(), folder) != 0) return kNotOk;
  PPApp->ActivePresentation()->ExportSlide(Idx, image, "PNG");
  return kOk;
}

std::string TpptServObj::AcceptUpload(const std::string& user_name, const std::string& temp_path,
                                      const std::string& file_name) {
  // The lock is held across the case-insensitive check and the move, and also while the temporary
  // file is removed on failure.
  std::lock_guard guard(UploadMoveLock());
  try {
    const std::optional<FileName> name = FileName::Make(file_name);
    if (!name) throw std::runtime_error("This file name is not allowed");
    const std::string folder = UserFolder(user_name);
    if (!EnsureFolder(folder)) throw std::runtime_error("The folder for the file could not be created");
    // A name taken in any letter case is refused, so the folder never holds two names that differ
    // only in case.
    if (platform::FindNameIgnoringCase(folder, name->str())) {
      throw std::runtime_error("A file named " + name->str() + " already exists");
    }
    // The move also refuses an existing target, so a file that appears after the check is still
    // not replaced.
    const platform::MoveOutcome outcome = platform::MoveFileNoReplace(temp_path, folder + name->str());
    switch (outcome.status) {
      case platform::MoveStatus::kMoved:
        return kOk;
      case platform::MoveStatus::kTargetExists:
        throw std::runtime_error("A file named " + name->str() + " already exists");
      case platform::MoveStatus::kFailed:
        break;
    }
    throw std::runtime_error("The file " + name->str() + " could not be stored: " + outcome.error);
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove(PathFromUtf8(temp_path), ignored);
    throw;
  }
}

std::string TpptServObj::SlideImagePath(const std::string& file_field, const std::string& idx_field) const {
  // The file field is decoded before it is checked, and the index must be plain decimal digits, so
  // no sign, blank or path part reaches the image name.
  const std::optional<FileName> name = FileName::Make(SanitizeUtf8(file_field));
  if (!name || !IsDecimalDigits(idx_field)) return std::string();
  std::string owner;
  {
    // OwningUser is copied under owner_guard_, and the lock is released before any file lookup.
    std::lock_guard guard(owner_guard_);
    owner = OwningUser;
  }
  const std::optional<std::string> owner_folder = FolderOf(*this, owner);
  if (!owner_folder) return std::string();
  const std::string& folder = *owner_folder;
  const std::optional<std::string> image_folder =
      platform::FindNameIgnoringCase(folder, name->ImageFolderName());
  if (!image_folder) return std::string();
  const std::string images = folder + *image_folder + "/";
  // Asked for as ".PNG"; spelled as MakeImg writes it, so that the exact match usually spares the scan.
  const std::optional<std::string> image =
      platform::FindNameIgnoringCase(images, "slide" + idx_field + ".png");
  // A match that is not a plain file, such as a folder named like an image, gives "".
  if (!image || !platform::IsPlainFile(images + *image)) return std::string();
  return images + *image;
}

}  // namespace temberlo
