// Temporary files that clean up after themselves: a new, empty, uniquely named file that only the
// owner may read and write, deleted when its owner goes away unless the file was released first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace temberlo::platform {

// An open temporary file owned by this value. Writes are buffered; Close and Release flush them.
// The destructor closes the file and deletes it, unless Release handed it over.
class TempFile {
 public:
  TempFile() = default;  // holds no file
  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&& other) noexcept;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();

  // Full path of the file; empty when this value holds no file.
  const std::string& Path() const { return path_; }
  bool IsOpen() const { return handle_ != kNoHandle; }

  // Appends bytes. Throws std::runtime_error when the file is not open or cannot be written.
  void Write(const void* data, std::size_t size);
  void Write(std::string_view bytes) { Write(bytes.data(), bytes.size()); }

  // Hands the buffered bytes to the system. Throws std::runtime_error as Write does.
  void Flush();

  // Writes what is buffered and closes the file; it stays on disk and stays owned. Throws
  // std::runtime_error when the buffered bytes cannot be written (the file is closed all the same).
  void Close();

  // Closes the file (as Close does) and gives up ownership: the file stays on disk and the caller
  // becomes responsible for it. Returns its path. On a write error the file stays owned.
  std::string Release();

 private:
  friend TempFile CreateTempFile(std::string_view prefix, const std::string& folder);
  static constexpr std::intptr_t kNoHandle = -1;

  TempFile(std::string path, std::intptr_t handle) : path_(std::move(path)), handle_(handle) {}
  void FlushBuffer();
  void WriteThrough(const char* data, std::size_t size);
  void Reset() noexcept;  // closes and deletes without reporting errors

  std::string path_;
  std::intptr_t handle_ = kNoHandle;
  std::string buffer_;  // bytes not yet handed to the system; reserved on first use
};

// The system's folder for temporary files: TMPDIR when it is set and not empty, else /tmp (on
// Windows, the account's temporary folder).
std::string TempFolder();

// Creates a new, empty file whose name starts with `prefix`, uniquely named in `folder`, readable and
// writable by the owner only, and opens it for writing. Throws std::runtime_error with the system's
// reason when it cannot.
TempFile CreateTempFile(std::string_view prefix, const std::string& folder);

// The file that receives one uploaded file while it arrives: prefix "upload" in TempFolder().
TempFile CreateUploadTempFile();

}  // namespace temberlo::platform
