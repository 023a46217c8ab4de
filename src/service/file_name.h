// File names that arrive in requests, checked once at the edge: a FileName always names a single entry
// directly inside a user's folder, so nothing built from it can reach outside that folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace temberlo {

class FileName {
 public:
  // The name when it is a single plain component: not empty, not "." or "..", and free of '/', '\\',
  // ':' and control characters (codes 0 to 31 and 127). nullopt otherwise.
  static std::optional<FileName> Make(std::string_view text);

  const std::string& str() const { return name_; }

  // The name of the folder that holds the slide images of this presentation: every '.' replaced by
  // '_', then ".slides".
  std::string ImageFolderName() const;

 private:
  explicit FileName(std::string name) : name_(std::move(name)) {}
  std::string name_;
};

}  // namespace temberlo
