// The zip package reader on zlib, for systems without libzip (the Windows build): the central
// directory is read once, an entry's data is inflated on request and checked against its CRC.
#include "presenter/simulated/zip_package.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <stdexcept>

#include "presenter/simulated/utf8_path.h"

// The archive's state behind the header's opaque type.
struct zip {
  // One central-directory record. local_header is the file offset of the entry's local header,
  // where its data is found.
  struct Entry {
    std::string name;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t size = 0;
    std::uint64_t local_header = 0;
  };
  // mutable so that the const ReadAt can seek and read; every read goes through ReadAt, which
  // repositions the stream each time.
  mutable std::ifstream file;
  std::uint64_t file_size = 0;
  std::vector<Entry> entries;

  // A linear search; when names are duplicated, the first in directory order wins.
  const Entry* Find(const std::string& name) const {
    for (const auto& entry : entries) {
      if (entry.name == name) return &entry;
    }
    return nullptr;
  }
  // Reads `size` bytes at `offset`; throws when the file ends before.
  std::string ReadAt(std::uint64_t offset, std::size_t size) const {
    // Compares against the remaining length instead of adding offset + size, which could wrap.
    // clear() drops an eof or fail flag left by an earlier read so that seekg works.
    if (offset > file_size || size > file_size - offset) throw std::runtime_error("Premature end of file");
    std::string bytes(size, '\0');
    file.clear();
    file.seekg(static_cast<std::streamoff>(offset));
    if (!file.read(bytes.data(), static_cast<std::streamsize>(size))) throw std::runtime_error("Read error");
    return bytes;
  }
};

namespace temberlo::presenter {
namespace {

constexpr std::uint32_t kEndOfDirectory = 0x06054b50;
constexpr std::uint32_t kZip64EndOfDirectory = 0x06064b50;
constexpr std::uint32_t kZip64Locator = 0x07064b50;
constexpr std::uint32_t kDirectoryEntry = 0x02014b50;
constexpr std::uint32_t kLocalHeader = 0x04034b50;

// Reads a little-endian integer of `size` bytes at `at`; e.g. bytes 50 4B at 0 with size 2 give
// 0x4B50. Any read past the end throws, so the fixed-field reads below need no bounds checks of
// their own.
std::uint64_t Little(const std::string& bytes, std::size_t at, int size) {
  if (at + static_cast<std::size_t>(size) > bytes.size()) throw std::runtime_error("Not a zip archive");
  std::uint64_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// The values the 32-bit fields leave to the zip64 extra field, in the order the format lists them.
void ApplyZip64Extra(const std::string& extra, zip::Entry& entry, bool size_full, bool compressed_full,
                     bool offset_full) {
  // Walks the extra-field blocks (a 2-byte id and a 2-byte length) until it reaches block id 1.
  // Only the fields whose 32-bit value was full are present there, so each is read only when
  // flagged and only while 8 bytes remain. A truncated block ends the walk.
  std::size_t at = 0;
  while (at + 4 <= extra.size()) {
    const auto id = Little(extra, at, 2);
    const auto length = static_cast<std::size_t>(Little(extra, at + 2, 2));
    if (at + 4 + length > extra.size()) break;
    if (id == 1) {
      std::size_t field = at + 4;
      const std::size_t end = field + length;
      if (size_full && field + 8 <= end) {
        entry.size = Little(extra, field, 8);
        field += 8;
      }
      if (compressed_full && field + 8 <= end) {
        entry.compressed_size = Little(extra, field, 8);
        field += 8;
      }
      if (offset_full && field + 8 <= end) entry.local_header = Little(extra, field, 8);
      return;
    }
    at += 4 + length;
  }
}

void ReadDirectory(zip& archive) {
  // The end record is 22 bytes and may be followed by a comment of up to 65535 bytes, so it lies
  // within the last 65557 bytes.
  const std::size_t tail_size =
      static_cast<std::size_t>(std::min<std::uint64_t>(archive.file_size, 65535 + 22));
  if (tail_size < 22) throw std::runtime_error("Not a zip archive");
  const std::uint64_t tail_start = archive.file_size - tail_size;
  const std::string tail = archive.ReadAt(tail_start, tail_size);
  std::size_t end = std::string::npos;
  // Scans backwards from the last place a 22-byte record fits, so the last signature in the file
  // wins. For a 100-byte file the scan starts at offset 78.
  for (std::size_t at = tail_size - 22 + 1; at-- > 0;) {
    if (Little(tail, at, 4) == kEndOfDirectory) {
      end = at;
      break;
    }
  }
  if (end == std::string::npos) throw std::runtime_error("Not a zip archive");
  // The entry count, directory size and directory offset sit at bytes 10, 12 and 16 of the end
  // record.
  std::uint64_t count = Little(tail, end + 10, 2);
  std::uint64_t directory_size = Little(tail, end + 12, 4);
  std::uint64_t directory_offset = Little(tail, end + 16, 4);
  // A full value means the real one is in the zip64 end record. Its locator sits 20 bytes before
  // the end record and holds that record's offset at byte 8. The 56-byte record keeps the count,
  // size and offset at 32, 40 and 48.
  if ((count == 0xFFFF || directory_size == 0xFFFFFFFF || directory_offset == 0xFFFFFFFF) && end >= 20 &&
      Little(tail, end - 20, 4) == kZip64Locator) {
    const std::string record = archive.ReadAt(Little(tail, end - 20 + 8, 8), 56);
    if (Little(record, 0, 4) != kZip64EndOfDirectory) throw std::runtime_error("Not a zip archive");
    count = Little(record, 32, 8);
    directory_size = Little(record, 40, 8);
    directory_offset = Little(record, 48, 8);
  }
  // Directories over 64 MiB are refused before a buffer of that size is allocated.
  if (directory_size > 64u * 1024 * 1024) throw std::runtime_error("Not a zip archive");
  const std::string directory = archive.ReadAt(directory_offset, static_cast<std::size_t>(directory_size));
  std::size_t at = 0;
  // Each record is 46 fixed bytes followed by the name, the extra field and the comment. The
  // fields read are the method at 10, the CRC at 16, the sizes at 20 and 24, the lengths at 28, 30
  // and 32, and the local header at 42. A signature mismatch or a record running past the
  // directory throws.
  for (std::uint64_t i = 0; i < count; ++i) {
    if (Little(directory, at, 4) != kDirectoryEntry) throw std::runtime_error("Not a zip archive");
    zip::Entry entry;
    entry.method = static_cast<std::uint16_t>(Little(directory, at + 10, 2));
    entry.crc = static_cast<std::uint32_t>(Little(directory, at + 16, 4));
    entry.compressed_size = Little(directory, at + 20, 4);
    entry.size = Little(directory, at + 24, 4);
    const auto name_length = static_cast<std::size_t>(Little(directory, at + 28, 2));
    const auto extra_length = static_cast<std::size_t>(Little(directory, at + 30, 2));
    const auto comment_length = static_cast<std::size_t>(Little(directory, at + 32, 2));
    entry.local_header = Little(directory, at + 42, 4);
    const std::size_t name_at = at + 46;
    if (name_at + name_length + extra_length + comment_length > directory.size()) {
      throw std::runtime_error("Not a zip archive");
    }
    entry.name = directory.substr(name_at, name_length);
    ApplyZip64Extra(directory.substr(name_at + name_length, extra_length), entry, entry.size == 0xFFFFFFFF,
                    entry.compressed_size == 0xFFFFFFFF, entry.local_header == 0xFFFFFFFF);
    archive.entries.push_back(std::move(entry));
    at = name_at + name_length + extra_length + comment_length;
  }
}

}  // namespace

void ZipPackage::Closer::operator()(zip* archive) const { delete archive; }

// The archive stays in a local unique_ptr until the directory is read, so a throw from
// ReadDirectory frees it. tellg after seeking to the end gives the file size.
ZipPackage::ZipPackage(const std::string& path) {
  auto archive = std::make_unique<zip>();
  archive->file.open(PathFromUtf8(path), std::ios::binary);
  if (!archive->file) throw std::runtime_error("Can't open file");
  archive->file.seekg(0, std::ios::end);
  archive->file_size = static_cast<std::uint64_t>(archive->file.tellg());
  ReadDirectory(*archive);
  archive_.reset(archive.release());
}

ZipPackage::~ZipPackage() = default;

bool ZipPackage::Contains(const std::string& name) const { return archive_->Find(name) != nullptr; }

std::vector<std::string> ZipPackage::EntryNames() const {
  std::vector<std::string> names;
  for (const auto& entry : archive_->entries) names.push_back(entry.name);
  return names;
}

std::string ZipPackage::Read(const std::string& name, std::size_t max_size) const {
  const zip::Entry* entry = archive_->Find(name);
  if (entry == nullptr) throw std::runtime_error(name + " is missing");
  if (entry->size > max_size) throw std::runtime_error(name + " is too large");
  if (entry->method != 0 && entry->method != 8) {
    throw std::runtime_error(name + ": Compression method not supported");
  }
  // The local header repeats the name and an extra field, whose lengths at bytes 26 and 28 may
  // differ from the directory's, so the data offset is taken from here.
  const std::string header = archive_->ReadAt(entry->local_header, 30);
  if (Little(header, 0, 4) != kLocalHeader) throw std::runtime_error(name + ": Not a zip archive");
  const std::uint64_t data_at = entry->local_header + 30 + Little(header, 26, 2) + Little(header, 28, 2);
  // Deflate never grows data by more than a small fraction, so a larger packed entry is refused unread.
  if (entry->compressed_size > max_size + max_size / 256 + 1024)
    throw std::runtime_error(name + " is too large");
  // With max_size 1,048,576, the packed limit above is 1,048,576 + 4,096 + 1,024 = 1,053,696
  // bytes.
  const std::string packed = archive_->ReadAt(data_at, static_cast<std::size_t>(entry->compressed_size));
  std::string content;
  // Method 0 is stored data and is copied as is. Method 8 is raw deflate, hence the negative
  // window bits for inflateInit2, since zip data has no zlib header.
  if (entry->method == 0) {
    content = packed;
  } else {
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) throw std::runtime_error(name + ": Internal error");
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    stream.avail_in = static_cast<uInt>(packed.size());
    char buffer[65536];
    int status = Z_OK;
    // Inflates into a 64 KiB buffer until the stream ends or fails. Z_BUF_ERROR with no input left
    // means the data ran out before the end, which the status check below reports as invalid.
    while (status == Z_OK) {
      stream.next_out = reinterpret_cast<Bytef*>(buffer);
      stream.avail_out = sizeof buffer;
      status = inflate(&stream, Z_NO_FLUSH);
      content.append(buffer, sizeof buffer - stream.avail_out);
      // The stored size may lie; the limit holds for what is actually inflated.
      if (content.size() > max_size) {
        inflateEnd(&stream);
        throw std::runtime_error(name + " is too large");
      }
      if (status == Z_BUF_ERROR && stream.avail_in == 0) break;
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END) throw std::runtime_error(name + ": Compressed data invalid");
  }
  // This check covers the stored case. The CRC is checked for both methods against the directory's
  // value.
  if (content.size() > max_size) throw std::runtime_error(name + " is too large");
  const auto crc =
      crc32(0L, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size()));
  if (crc != entry->crc) throw std::runtime_error(name + ": CRC error");
  return content;
}

}  // namespace temberlo::presenter
