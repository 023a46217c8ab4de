// The byte stream that answers, templates and uploads are written through, and its in-memory kind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace temberlo {

enum class SeekOrigin { kBegin, kCurrent, kEnd };

// A stream of bytes. Write takes bytes at the current position; Seek to the end gives the size.
class ByteStream {
 public:
  virtual ~ByteStream() = default;
  virtual std::size_t Read(void* buffer, std::size_t count) = 0;
  virtual std::size_t Write(const void* buffer, std::size_t count) = 0;
  virtual std::int64_t Seek(std::int64_t offset, SeekOrigin origin) = 0;
  virtual void SetSize(std::int64_t size) = 0;

  std::size_t Write(std::string_view bytes) { return Write(bytes.data(), bytes.size()); }
};

// A growable stream held in memory.
class MemoryStream final : public ByteStream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::string bytes) : bytes_(std::move(bytes)) {}

  using ByteStream::Write;
  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
  void SetSize(std::int64_t size) override;

  const std::string& Bytes() const { return bytes_; }
  std::string TakeBytes() {
    position_ = 0;
    return std::move(bytes_);
  }
  std::size_t Position() const { return position_; }

 private:
  std::string bytes_;
  std::size_t position_ = 0;
};

}  // namespace temberlo
