/*
 * Finds embedded resources by name with a case-insensitive linear scan of the generated table, up
 * to its null-named entry; the first match wins, and both readers build on that lookup.
 */
#include "resources/text_resources.h"

#include "base/text.h"
#include "resources/resource_table.h"

namespace temberlo {

std::optional<std::string_view> FindTextRes(std::string_view name) {
  for (const auto* entry = resources::kEmbeddedResources; entry->name != nullptr; ++entry) {
    if (EqualsIgnoreCase(entry->name, name)) {
      return std::string_view(reinterpret_cast<const char*>(entry->bytes), entry->size);
    }
  }
  return std::nullopt;
}

std::string LoadTextRes(std::string_view name) {
  const auto bytes = FindTextRes(name);
  if (!bytes) return {};
  // Without a zero byte, find gives npos and substr keeps the whole resource.
  return std::string(bytes->substr(0, bytes->find('\0')));
}

void TextResToStream(std::string_view name, ByteStream& stream) {
  const auto bytes = FindTextRes(name);
  if (bytes && !bytes->empty()) stream.Write(bytes->data(), bytes->size());
}

}  // namespace temberlo
