// The zip package reader on libzip.
#include "presenter/simulated/zip_package.h"

#include <zip.h>

#include <stdexcept>

namespace temberlo::presenter {
namespace {

// Deleter for an entry opened by zip_fopen, so Read closes the entry on every way out, including
// each of its throws.
struct FileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

}  // namespace

// zip_discard closes the archive without writing anything back; the archive is opened read-only,
// so there is nothing to write.
void ZipPackage::Closer::operator()(zip* archive) const {
  // Read-only: nothing to write back.
  zip_discard(archive);
}

ZipPackage::ZipPackage(const std::string& path) {
  int error_code = 0;
  // On failure libzip answers null and leaves only a numeric code in error_code, with no archive
  // to ask for a message.
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error_code);
  if (archive == nullptr) {
    zip_error_t error;
    // A temporary zip_error_t turns the code into libzip's message text; it is finalised before
    // the throw, once the text has been copied out.
    zip_error_init_with_code(&error, error_code);
    std::string message = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw std::runtime_error(message);
  }
  archive_.reset(archive);
}

ZipPackage::~ZipPackage() = default;

bool ZipPackage::Contains(const std::string& name) const {
  // zip_name_locate answers -1 for a missing name; flags 0 asks for an exact, case-sensitive match
  // of the whole stored name.
  return zip_name_locate(archive_.get(), name.c_str(), 0) >= 0;
}

std::vector<std::string> ZipPackage::EntryNames() const {
  std::vector<std::string> names;
  zip_int64_t count = zip_get_num_entries(archive_.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    // An entry whose name cannot be read gives null and is skipped, so the list can be shorter
    // than the count.
    if (const char* name = zip_get_name(archive_.get(), static_cast<zip_uint64_t>(i), 0))
      names.emplace_back(name);
  }
  return names;
}

std::string ZipPackage::Read(const std::string& name, std::size_t max_size) const {
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat(archive_.get(), name.c_str(), 0, &stat) != 0) throw std::runtime_error(name + " is missing");
  // The declared size is checked only when the header supplies it, and rejects an oversized entry
  // before anything is inflated.
  if ((stat.valid & ZIP_STAT_SIZE) != 0 && stat.size > max_size)
    throw std::runtime_error(name + " is too large");
  std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen(archive_.get(), name.c_str(), 0));
  if (!file) throw std::runtime_error(name + ": " + zip_strerror(archive_.get()));
  std::string content;
  char buffer[65536];
  while (true) {
    // Inflates in 64 KiB chunks; 0 marks the end and a negative count an error. Example: with
    // max_size 100000, a 150000-byte entry fails once the second chunk brings content to 131072.
    zip_int64_t got = zip_fread(file.get(), buffer, sizeof buffer);
    if (got < 0) throw std::runtime_error(name + ": " + zip_file_strerror(file.get()));
    if (got == 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
    // The stored size may lie; the limit holds for what is actually inflated.
    if (content.size() > max_size) throw std::runtime_error(name + " is too large");
  }
  return content;
}

}  // namespace temberlo::presenter
