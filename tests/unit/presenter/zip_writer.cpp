// WriteZip on libzip.
#include <zip.h>

#include <stdexcept>

#include "deck_builder.h"

namespace temberlo::presenter::decks {

// Writes the entries in order into a new archive at path, replacing any existing file. With
// store_first, the first entry is stored without compression. Any failure throws runtime_error
// after zip_discard.
void WriteZip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries, bool store_first) {
  int error_code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error_code);
  if (archive == nullptr) throw std::runtime_error("cannot create " + path.string());
  for (size_t i = 0; i < entries.size(); ++i) {
    const ZipEntry& entry = entries[i];
    // The buffers stay alive until zip_close, which reads them.
    zip_source_t* source = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
    zip_int64_t index =
        source == nullptr ? -1 : zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      // A source that zip_file_add did not take still belongs to the caller and is freed here.
      if (source != nullptr) zip_source_free(source);
      zip_discard(archive);
      throw std::runtime_error("cannot add " + entry.name + " to " + path.string());
    }
    if (i == 0 && store_first)
      zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  if (zip_close(archive) != 0) {
    // The message is copied before zip_discard, because discard frees the archive that holds the
    // error.
    std::string message = zip_strerror(archive);
    zip_discard(archive);
    throw std::runtime_error("cannot write " + path.string() + ": " + message);
  }
}

}  // namespace temberlo::presenter::decks
