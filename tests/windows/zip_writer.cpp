// WriteZip on zlib, for the Windows build of the test decks (no libzip there).
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <stdexcept>

#include "deck_builder.h"

namespace temberlo::presenter::decks {

namespace {

// Appends the low `bytes` bytes of value, least significant first, as zip fields are
// little-endian; for example, Put(s, 0x0800, 2) appends 0x00 then 0x08.
void Put(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string Deflate(const std::string& data) {
  z_stream stream{};
  // Negative window bits make zlib emit raw deflate data with no zlib header or trailer, which is
  // the form zip method 8 stores.
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflate cannot start");
  }
  // deflateBound sizes the buffer so the single Z_FINISH call can finish in one pass; if it could
  // not, status would not be Z_STREAM_END and the function throws.
  std::string packed(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(packed.data());
  stream.avail_out = static_cast<uInt>(packed.size());
  const int status = deflate(&stream, Z_FINISH);
  packed.resize(stream.total_out);
  deflateEnd(&stream);
  if (status != Z_STREAM_END) throw std::runtime_error("deflate failed");
  return packed;
}

}  // namespace

void WriteZip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries, bool store_first) {
  std::string archive;
  std::string directory;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ZipEntry& entry = entries[i];
    const bool stored = i == 0 && store_first;
    // With store_first, only entry 0 is kept uncompressed and marked method 0; all others are
    // deflated.
    const std::string data = stored ? entry.content : Deflate(entry.content);
    // The CRC is taken over the uncompressed content, matching the uncompressed size written
    // below.
    const auto crc = static_cast<std::uint32_t>(crc32(
        0L, reinterpret_cast<const Bytef*>(entry.content.data()), static_cast<uInt>(entry.content.size())));
    // Taken before the local header is appended, so the central directory entry points at that
    // header's signature.
    const auto offset = static_cast<std::uint32_t>(archive.size());
    // These fields are laid out identically in the local header and the central directory entry,
    // so they are built once and copied into both.
    std::string common;
    Put(common, 20, 2);              // version needed
    Put(common, 0x0800, 2);          // names in UTF-8
    Put(common, stored ? 0 : 8, 2);  // stored or deflated
    Put(common, 0, 2);               // time
    Put(common, 0x21, 2);            // date: 1980-01-01
    Put(common, crc, 4);
    Put(common, static_cast<std::uint32_t>(data.size()), 4);
    Put(common, static_cast<std::uint32_t>(entry.content.size()), 4);
    Put(common, static_cast<std::uint32_t>(entry.name.size()), 2);
    Put(common, 0, 2);  // extra field
    Put(archive, 0x04034b50, 4);
    archive += common + entry.name + data;
    Put(directory, 0x02014b50, 4);
    Put(directory, 20, 2);  // made by
    directory += common;
    Put(directory, 0, 2);  // comment
    Put(directory, 0, 2);  // disk
    Put(directory, 0, 2);  // internal attributes
    Put(directory, 0, 4);  // external attributes
    Put(directory, offset, 4);
    directory += entry.name;
  }
  // The directory begins right after the last local entry, so its offset is the archive length
  // before it is appended.
  const auto directory_offset = static_cast<std::uint32_t>(archive.size());
  archive += directory;
  Put(archive, 0x06054b50, 4);
  Put(archive, 0, 4);  // disks
  // Entry count on this disk, then the total count; with a single disk both are equal.
  Put(archive, static_cast<std::uint32_t>(entries.size()), 2);
  Put(archive, static_cast<std::uint32_t>(entries.size()), 2);
  Put(archive, static_cast<std::uint32_t>(directory.size()), 4);
  Put(archive, directory_offset, 4);
  Put(archive, 0, 2);  // comment
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out.write(archive.data(), static_cast<std::streamsize>(archive.size())) || !out.flush()) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

}  // namespace temberlo::presenter::decks
