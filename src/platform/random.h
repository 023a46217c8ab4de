// Random bytes from the operating system's cryptographic generator.
#pragma once

#include <cstddef>

namespace temberlo::platform {

// Fills the buffer; throws std::runtime_error when the system generator fails.
void RandomBytes(void* buffer, std::size_t size);

}  // namespace temberlo::platform
