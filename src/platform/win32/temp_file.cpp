/*
 * Holds a temporary file open for writing, with its path, its system handle and a write buffer.
 * Writes gather in the buffer and go to the system when it would overflow; Close writes the rest
 * and closes the handle. Until Release hands the path over, Reset deletes the file, and the
 * destructor and move assignment both call Reset, so an abandoned file does not stay behind.
 */
#include "platform/temp_file.h"

#include <windows.h>

#include <stdexcept>

#include "platform/win32/wide_text.h"

namespace temberlo::platform {

namespace {

// Small writes are gathered up to this size before they reach the system.
constexpr std::size_t kBufferSize = 64 * 1024;

HANDLE Handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

bool WriteAll(HANDLE file, const char* data, std::size_t size, DWORD& error) {
  while (size > 0) {
    const auto piece = static_cast<DWORD>(size < (1u << 30) ? size : (1u << 30));
    DWORD written = 0;
    if (!::WriteFile(file, data, piece, &written, nullptr)) {
      error = ::GetLastError();
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

}  // namespace

// The moved-from object is left with an empty path and no handle, so its destructor neither closes
// nor deletes anything.
TempFile::TempFile(TempFile&& other) noexcept
    : path_(std::move(other.path_)), handle_(other.handle_), buffer_(std::move(other.buffer_)) {
  other.path_.clear();
  other.handle_ = kNoHandle;
  other.buffer_.clear();
}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    // The file this object held is closed and deleted before it takes the other's.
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
  if (handle_ != kNoHandle) ::CloseHandle(Handle(handle_));
  handle_ = kNoHandle;
  // Nothing to report to: the file is unwanted anyway.
  if (!path_.empty()) ::DeleteFileW(win32::Widen(path_).c_str());
  path_.clear();
  buffer_.clear();
}

void TempFile::WriteThrough(const char* data, std::size_t size) {
  DWORD error = 0;
  if (!WriteAll(Handle(handle_), data, size, error)) {
    throw std::runtime_error("Cannot write the temporary file " + path_ + ": " + win32::ErrorText(error));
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
  // Example: with 60 KiB buffered, a 4 KiB write fits exactly and is kept. A 10 KiB write flushes
  // the 60 KiB and starts the buffer anew. A write of 64 KiB or more goes straight to the file
  // after the flush.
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
  const HANDLE file = Handle(handle_);
  // The handle is cleared first, so that after a failure here Reset does not close it a second
  // time.
  handle_ = kNoHandle;
  DWORD error = 0;
  const bool written = WriteAll(file, buffer_.data(), buffer_.size(), error);
  buffer_.clear();
  buffer_.shrink_to_fit();
  const bool closed = ::CloseHandle(file) != FALSE;
  // Keeps the first error: a failed write's code is not replaced by the close's.
  if (written && !closed) error = ::GetLastError();
  if (!written || !closed) {
    throw std::runtime_error("Cannot write the temporary file " + path_ + ": " + win32::ErrorText(error));
  }
}

// Closes before taking the path, so when Close throws the path stays and the destructor deletes
// the file. After a success the caller owns the file.
std::string TempFile::Release() {
  Close();
  std::string path = std::move(path_);
  path_.clear();
  return path;
}

std::string TempFolder() {
  wchar_t folder[MAX_PATH + 2] = {};
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
  // GetTempPathW returns zero on failure and the size it needs when the buffer is too small; both
  // fall back to the current folder.
  if (length == 0 || length > MAX_PATH + 1) return ".\\";
  return win32::Narrow(std::wstring_view(folder, length));
}

TempFile CreateTempFile(std::string_view prefix, const std::string& folder) {
  // GetTempFileNameW creates the file under a name no other file has; the system uses the prefix's
  // first three letters.
  const std::wstring wide_folder = win32::Widen(folder.empty() ? std::string(".") : folder);
  wchar_t name[MAX_PATH] = {};
  // Passing 0 makes the system pick a unique name and create an empty file under it, which is then
  // reopened below.
  if (::GetTempFileNameW(wide_folder.c_str(), win32::Widen(prefix).c_str(), 0, name) == 0) {
    throw std::runtime_error("Cannot create a temporary file in " + folder + ": " +
                             win32::ErrorText(::GetLastError()));
  }
  // The temporary folder is the account's own. While the file is open here, nobody else may write it.
  const HANDLE file = ::CreateFileW(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, TRUNCATE_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    ::DeleteFileW(name);
    throw std::runtime_error("Cannot create a temporary file in " + folder + ": " + win32::ErrorText(error));
  }
  return TempFile(win32::Narrow(name), reinterpret_cast<std::intptr_t>(file));
}

TempFile CreateUploadTempFile() { return CreateTempFile("upload", TempFolder()); }

}  // namespace temberlo::platform
