// The entries of one folder as the file store needs them: plain files with size and time, names found
// without regard to letter case, and moves that never replace a file.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/file_times.h"

namespace temberlo::platform {

struct PlainFile {
  std::string name;
  std::int64_t size = 0;
  FileTime last_write = 0;
};

// The regular files directly in `folder`, in the order the system enumerates them. Folders, links,
// devices and hidden files (names beginning with '.') are left out. Empty when the folder is missing.
std::vector<PlainFile> ListPlainFiles(const std::string& folder);

// The name of the entry in `folder` whose name equals `name` without regard to letter case (the
// case folding of FoldCase); an exact match is preferred. nullopt when there is none.
std::optional<std::string> FindNameIgnoringCase(const std::string& folder, const std::string& name);

// Whether `path` is a regular file (links are not followed).
bool IsPlainFile(const std::string& path);

enum class MoveStatus { kMoved, kTargetExists, kFailed };
struct MoveOutcome {
  MoveStatus status = MoveStatus::kFailed;
  std::string error;  // the system's message when status is kFailed
};

// Moves the file `from` to `to` without ever replacing an existing file at `to`. Works across file
// systems by copying; a copy that fails leaves nothing at `to`. The source is removed only when the
// move succeeded.
MoveOutcome MoveFileNoReplace(const std::string& from, const std::string& to);

}  // namespace temberlo::platform
