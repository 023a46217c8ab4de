/*
 * Checks request file names once, then derives the slide-image folder name from an accepted one.
 */
#include "service/file_name.h"

#include <algorithm>

namespace temberlo {

std::optional<FileName> FileName::Make(std::string_view text) {
  if (text.empty() || text == "." || text == "..") return std::nullopt;
  const bool refused = std::any_of(text.begin(), text.end(), [](char c) {
    const auto code = static_cast<unsigned char>(c);
    // Bytes of 128 and above pass, so UTF-8 names are kept whole.
    return c == '/' || c == '\\' || c == ':' || code < 32 || code == 127;
  });
  if (refused) return std::nullopt;
  return FileName(std::string(text));
}

std::string FileName::ImageFolderName() const {
  std::string folder = name_;
  // Example: "talk.v2.pptx" gives "talk_v2_pptx.slides".
  std::replace(folder.begin(), folder.end(), '.', '_');
  return folder + ".slides";
}

}  // namespace temberlo
