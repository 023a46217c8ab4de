// Replacing a small file as a whole, so that a reader or a crash sees either the old content or the
// new one, never a mix.
#pragma once

#include <string>
#include <string_view>

namespace temberlo::platform {

// Writes `content` into a new file in the folder of `path`, flushes it to the disk and renames it over
// `path`. The new file is readable and writable by its owner only. Returns false when any step fails;
// `path` then keeps its former content and no temporary file is left behind.
bool ReplaceFileAtomically(const std::string& path, std::string_view content);

}  // namespace temberlo::platform
