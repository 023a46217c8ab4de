/*
 * Reads the request headers that decide how a body is taken: its announced length and the
 * multipart boundary.
 */
#include "upload/post_stream.h"

#include <limits>

#include "base/text.h"

namespace temberlo {

std::int64_t AnnouncedBodySize(std::string_view content_length_header) {
  const auto value = ParseDecimal(content_length_header);
  // 3000000000 is above the 32-bit maximum and gives 0, as does a value that does not parse.
  if (!value || *value < 0 || *value > std::numeric_limits<std::int32_t>::max()) return 0;
  return *value;
}

bool IsMultipartFormData(std::string_view content_type) {
  return StartsWithIgnoreCase(content_type, "multipart/form-data");
}

std::optional<std::string> MultipartBoundary(std::string_view content_type) {
  if (!IsMultipartFormData(content_type)) return std::nullopt;
  constexpr std::string_view kParameter = "boundary=";
  // Matching runs on a lowered copy, so "Boundary=" also counts; the cut is taken from the
  // original value, so the boundary keeps its letter case.
  const std::string lowered = AsciiLowered(content_type);
  const auto at = lowered.find(kParameter);
  if (at == std::string::npos) return std::nullopt;
  std::string boundary(content_type.substr(at + kParameter.size()));
  if (boundary.empty()) return std::nullopt;
  return boundary;
}

}  // namespace temberlo
