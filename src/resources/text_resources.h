// Reading the embedded text resources (web assets, page templates, string tables) by name, without
// regard to letter case.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/byte_stream.h"

namespace temberlo {

// All bytes of the resource, or nullopt when there is none of that name.
std::optional<std::string_view> FindTextRes(std::string_view name);

// The bytes of the resource up to its first zero byte; empty when there is no such resource.
std::string LoadTextRes(std::string_view name);

// Writes all bytes of the resource to the stream in one write; writes nothing for a missing one.
void TextResToStream(std::string_view name, ByteStream& stream);

}  // namespace temberlo
