// The table of embedded resources that the build generates from the assets.
#pragma once

#include <cstddef>

namespace temberlo::resources {

struct EmbeddedResource {
  const char* name;
  const unsigned char* bytes;
  std::size_t size;
};

// Ends with an entry whose name is null.
extern const EmbeddedResource kEmbeddedResources[];

}  // namespace temberlo::resources
