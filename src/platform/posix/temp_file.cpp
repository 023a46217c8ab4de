/*
 * Implements TempFile on a POSIX descriptor with a 64 KiB write buffer. Write gathers small
 * pieces, and FlushBuffer and Close pass them on through write loops that retry after EINTR. Reset
 * closes and unlinks whatever the value still owns. Release differs from Close only in moving the
 * path out, which is what stops the destructor from deleting the file.
 */
#include "platform/temp_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace temberlo::platform {

namespace {

// Small writes are gathered up to this size before they reach the system.
constexpr std::size_t kBufferSize = 64 * 1024;

std::string SystemReason(int error) { return std::generic_category().message(error); }

int Fd(std::intptr_t handle) { return static_cast<int>(handle); }

}  // namespace

TempFile::TempFile(TempFile&& other) noexcept
    : path_(std::move(other.path_)), handle_(other.handle_), buffer_(std::move(other.buffer_)) {
  // Leaving the source without a path or handle keeps its destructor from closing or deleting the
  // file that is now owned here.
  other.path_.clear();
  other.handle_ = kNoHandle;
  other.buffer_.clear();
}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    // The file this value held before is closed and deleted first.
    Reset();
    path_ = std::move(other.path_);
    handle_ = other.handle_;
    buffer_ = std::move(other.buffer_);
    other.path_.clear();
    other.handle_ = kNoHandle;
    other.buffer_.clear();
  }
  return *this;
}

TempFile::~TempFile() { Reset(); }

void TempFile::Reset() noexcept {
  if (handle_ != kNoHandle) ::close(Fd(handle_));
  handle_ = kNoHandle;
  if (!path_.empty()) ::unlink(path_.c_str());  // Nothing to report to: the file is unwanted anyway.
  path_.clear();
  buffer_.clear();
}

void TempFile::WriteThrough(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(Fd(handle_), data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("Cannot write the temporary file " + path_ + ": " + SystemReason(errno));
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

void TempFile::FlushBuffer() {
  if (buffer_.empty()) return;
  try {
    WriteThrough(buffer_.data(), buffer_.size());
  } catch (...) {
    buffer_.clear();  // What failed once is not written again by a later flush.
    throw;
  }
  buffer_.clear();
}

void TempFile::Write(const void* data, std::size_t size) {
  if (!IsOpen()) throw std::runtime_error("The temporary file is not open for writing");
  if (size == 0) return;
  const char* bytes = static_cast<const char*>(data);
  // With kBufferSize at 64 KiB, 60 KiB buffered plus a 3 KiB write is simply appended. 60 KiB plus
  // 10 KiB flushes the 60 KiB and then buffers the 10 KiB. A 100 KiB write goes straight through
  // after the flush. Flushing before the direct write keeps the bytes in order.
  if (buffer_.size() + size <= kBufferSize) {
    if (buffer_.capacity() < kBufferSize) buffer_.reserve(kBufferSize);
    buffer_.append(bytes, size);
    return;
  }
  FlushBuffer();
  if (size >= kBufferSize) {
    WriteThrough(bytes, size);
  } else {
    if (buffer_.capacity() < kBufferSize) buffer_.reserve(kBufferSize);
    buffer_.append(bytes, size);
  }
}

void TempFile::Flush() {
  if (IsOpen()) FlushBuffer();
}

void TempFile::Close() {
  if (!IsOpen()) return;
  const int fd = Fd(handle_);
  // The handle is cleared before anything can fail, so the file counts as closed even when this
  // throws.
  handle_ = kNoHandle;
  std::string error;
  if (!buffer_.empty()) {
    std::size_t done = 0;
    while (done < buffer_.size()) {
      const ssize_t written = ::write(fd, buffer_.data() + done, buffer_.size() - done);
      if (written < 0) {
        if (errno == EINTR) continue;
        error = SystemReason(errno);
        break;
      }
      done += static_cast<std::size_t>(written);
    }
  }
  buffer_.clear();
  buffer_.shrink_to_fit();
  // A close interrupted by a signal is not reported, and the first write error takes precedence
  // over a close error.
  if (::close(fd) != 0 && error.empty() && errno != EINTR) error = SystemReason(errno);
  if (!error.empty()) throw std::runtime_error("Cannot write the temporary file " + path_ + ": " + error);
}

std::string TempFile::Release() {
  // When Close throws, path_ is still set, so the file stays owned and the destructor deletes it.
  Close();
  std::string path = std::move(path_);
  path_.clear();
  return path;
}

std::string TempFolder() {
  const char* dir = std::getenv("TMPDIR");
  return (dir != nullptr && *dir != '\0') ? std::string(dir) : std::string("/tmp");
}

TempFile CreateTempFile(std::string_view prefix, const std::string& folder) {
  std::string pattern = folder;
  // An empty folder means the current folder. For example, folder "/tmp" and prefix "upload" give
  // "/tmp/uploadXXXXXX", whose last six characters mkostemp replaces in the writable copy.
  if (pattern.empty()) pattern = ".";
  if (pattern.back() != '/') pattern += '/';
  pattern.append(prefix);
  pattern += "XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkostemp creates the file with owner-only permissions and fails rather than reuse a name.
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    throw std::runtime_error("Cannot create a temporary file in " + folder + ": " + SystemReason(errno));
  }
  return TempFile(std::string(name.data()), fd);
}

TempFile CreateUploadTempFile() { return CreateTempFile("upload", TempFolder()); }

}  // namespace temberlo::platform
