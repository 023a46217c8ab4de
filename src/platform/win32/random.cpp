/*
 * Fills a buffer from the system's preferred random generator, throwing when the generator reports
 * failure.
 */
#include "platform/random.h"

#include <windows.h>
// After windows.h, which defines the types it uses.
#include <bcrypt.h>

#include <algorithm>
#include <stdexcept>

namespace temberlo::platform {

void RandomBytes(void* buffer, std::size_t size) {
  auto* out = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    // The count is a ULONG, so large buffers go in pieces of at most 1 GiB.
    const auto piece = static_cast<ULONG>(std::min<std::size_t>(size, 1u << 30));
    if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, out, piece, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
      throw std::runtime_error("The system random generator failed");
    }
    out += piece;
    size -= piece;
  }
}

}  // namespace temberlo::platform
