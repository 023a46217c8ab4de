/*
 * Implements folder listing, case-insensitive name lookup and moves that never replace a file,
 * using POSIX directory and file calls. MoveFileNoReplace first tries an atomic rename, then a
 * hard link, and last CopyNoReplace. CopyNoReplace streams the bytes through a buffer into a
 * target file created with O_EXCL. The small Fd and DirHandle owners close their descriptors on
 * every early return.
 */
#include "platform/folder_entries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#include "base/text.h"

namespace temberlo::platform {

namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now and reports whether the close succeeded (a failed close can mean lost data).
  bool Close() {
    const int fd = fd_;
    // Clearing fd_ before the close keeps the destructor from closing the same descriptor a second
    // time.
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

std::string ErrorText(int error) { return std::generic_category().message(error); }

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// Copies `from` into a new file `to` that must not exist yet, then removes `from`.
MoveOutcome CopyNoReplace(const std::string& from, const std::string& to) {
  Fd source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (source.get() < 0) return {MoveStatus::kFailed, ErrorText(errno)};
  // O_EXCL makes the open fail with EEXIST when any entry already has this name, so nothing is
  // overwritten; the new file is owner-only.
  Fd target(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (target.get() < 0) {
    if (errno == EEXIST) return {MoveStatus::kTargetExists, {}};
    return {MoveStatus::kFailed, ErrorText(errno)};
  }
  // From here on the target is ours: any failure removes it again.
  const auto fail = [&](int error) {
    ::unlink(to.c_str());
    return MoveOutcome{MoveStatus::kFailed, ErrorText(error)};
  };
  auto buffer = std::make_unique<char[]>(256 * 1024);
  for (;;) {
    const ssize_t got = ::read(source.get(), buffer.get(), 256 * 1024);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    if (got == 0) break;
    if (!WriteAll(target.get(), buffer.get(), static_cast<std::size_t>(got))) return fail(errno);
  }
  // Data can still fail to reach the disk at close, so the result of the close decides success;
  // fail then removes the target, whose descriptor is already released.
  if (!target.Close()) return fail(errno);
  ::unlink(from.c_str());
  return {MoveStatus::kMoved, {}};
}

}  // namespace

std::vector<PlainFile> ListPlainFiles(const std::string& folder) {
  std::vector<PlainFile> files;
  DirHandle dir(::opendir(folder.c_str()));
  if (!dir) return files;
  while (const dirent* entry = ::readdir(dir.get())) {
    // One test skips '.', '..' and every hidden name.
    if (entry->d_name[0] == '.') continue;
    struct stat info {};
    // The name is looked up relative to the open folder without following links, so a link shows
    // as a link and S_ISREG rejects it; an entry removed since readdir is skipped.
    if (::fstatat(::dirfd(dir.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(info.st_mode)) continue;
    files.push_back({entry->d_name, static_cast<std::int64_t>(info.st_size),
                     FileTimeFromSeconds(static_cast<std::int64_t>(info.st_mtime))});
  }
  return files;
}

std::optional<std::string> FindNameIgnoringCase(const std::string& folder, const std::string& name) {
  struct stat info {};
  // An entry with exactly this name wins, whatever its kind, and needs no scan of the folder.
  if (::lstat((folder + "/" + name).c_str(), &info) == 0) return name;
  DirHandle dir(::opendir(folder.c_str()));
  if (!dir) return std::nullopt;
  const std::string wanted = FoldCase(name);
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view candidate = entry->d_name;
    if (candidate == "." || candidate == "..") continue;
    // Otherwise the first entry in enumeration order whose folded name matches is returned.
    if (FoldCase(candidate) == wanted) return std::string(candidate);
  }
  return std::nullopt;
}

bool IsPlainFile(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

MoveOutcome MoveFileNoReplace(const std::string& from, const std::string& to) {
  // RENAME_NOREPLACE makes the existence check and the rename one step, so no file can appear at
  // `to` in between.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return {MoveStatus::kMoved, {}};
  }
  int error = errno;
  if (error == EEXIST) return {MoveStatus::kTargetExists, {}};
  if (error == EXDEV) return CopyNoReplace(from, to);
  if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP) {
    // The file system cannot rename without replacing: a hard link fails when the name is taken.
    if (::link(from.c_str(), to.c_str()) == 0) {
      ::unlink(from.c_str());
      return {MoveStatus::kMoved, {}};
    }
    error = errno;
    if (error == EEXIST) return {MoveStatus::kTargetExists, {}};
    // A hard link cannot cross file systems and some file systems refuse it, so copying is the
    // last resort; any other link error is reported as a failure.
    if (error == EXDEV || error == EPERM || error == EOPNOTSUPP || error == EMLINK) {
      return CopyNoReplace(from, to);
    }
  }
  return {MoveStatus::kFailed, ErrorText(error)};
}

}  // namespace temberlo::platform
