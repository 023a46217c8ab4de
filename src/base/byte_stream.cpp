/*
 * Implements the in-memory stream as one string plus a position at which Read and Write act. Seek
 * moves the position, and SetSize cuts or extends the string. Write overwrites from the position
 * and grows the string as needed.
 */
#include "base/byte_stream.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace temberlo {

std::size_t MemoryStream::Read(void* buffer, std::size_t count) {
  // A position at or past the end reads nothing.
  if (position_ >= bytes_.size()) return 0;
  const std::size_t n = std::min(count, bytes_.size() - position_);
  std::memcpy(buffer, bytes_.data() + position_, n);
  position_ += n;
  return n;
}

std::size_t MemoryStream::Write(const void* buffer, std::size_t count) {
  if (count == 0) return 0;
  // At the end, appending lets the string grow directly without a separate resize.
  if (position_ == bytes_.size()) {
    bytes_.append(static_cast<const char*>(buffer), count);
  } else {
    // Grows the string first when needed. For example, size 10, position 8 and 5 bytes give size
    // 13. After a Seek past the end, resize fills the gap with zero bytes.
    if (position_ + count > bytes_.size()) bytes_.resize(position_ + count);
    std::memcpy(bytes_.data() + position_, buffer, count);
  }
  position_ += count;
  return count;
}

std::int64_t MemoryStream::Seek(std::int64_t offset, SeekOrigin origin) {
  std::int64_t base = 0;
  switch (origin) {
    case SeekOrigin::kBegin: base = 0; break;
    case SeekOrigin::kCurrent: base = static_cast<std::int64_t>(position_); break;
    case SeekOrigin::kEnd: base = static_cast<std::int64_t>(bytes_.size()); break;
  }
  const std::int64_t target = base + offset;
  // Seeking past the end is allowed; the string only grows if a Write follows.
  if (target < 0) throw std::invalid_argument("Seek before the start of a memory stream");
  position_ = static_cast<std::size_t>(target);
  return target;
}

void MemoryStream::SetSize(std::int64_t size) {
  if (size < 0) throw std::invalid_argument("Negative memory stream size");
  bytes_.resize(static_cast<std::size_t>(size));
  // Shrinking pulls the position back to the new end.
  position_ = std::min(position_, bytes_.size());
}

}  // namespace temberlo
