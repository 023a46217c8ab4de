// Read access to the entries of a zip package (the container of .pptx, .ppsx and .odp files).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

struct zip;

namespace temberlo::presenter {

class ZipPackage {
 public:
  // Opens the archive at `path` (UTF-8) for reading. Throws std::runtime_error with the reason when
  // the file is not a readable zip archive.
  explicit ZipPackage(const std::string& path);
  ~ZipPackage();
  ZipPackage(const ZipPackage&) = delete;
  ZipPackage& operator=(const ZipPackage&) = delete;

  bool Contains(const std::string& name) const;
  std::vector<std::string> EntryNames() const;
  // The uncompressed content of an entry. Throws std::runtime_error when it is missing, unreadable
  // or larger than `max_size` bytes.
  std::string Read(const std::string& name, std::size_t max_size) const;

 private:
  struct Closer {
    void operator()(zip* archive) const;
  };
  std::unique_ptr<zip, Closer> archive_;
};

}  // namespace temberlo::presenter
