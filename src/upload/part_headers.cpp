/*
 * Reads the parts of a multipart part header that the upload parser needs: the Content-Disposition
 * value, one named parameter of it, that parameter with its quotes removed, and a client file name
 * cut down to its last path component and checked before it may name a stored file. Each function
 * takes text that the one before it can produce, in that order.
 */
#include "upload/part_headers.h"

#include "base/text.h"

namespace temberlo {

std::string DispositionValue(const std::vector<std::string>& header_lines) {
  for (const std::string& line : header_lines) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    if (EqualsIgnoreCase(std::string_view(line).substr(0, colon), "Content-Disposition")) {
      return line.substr(colon + 1);
    }
  }
  return {};
}

std::string DispositionParameter(std::string_view disposition, std::string_view name) {
  // A ';' inside a quoted value belongs to the value (browsers quote file names such as "a;b.pptx").
  const auto item_end = [&](std::size_t from) {
    bool quoted = false;
    for (std::size_t i = from; i < disposition.size(); ++i) {
      // Each quote flips the state, so in name="a;b" the ';' is skipped and the item runs on to
      // the end of the value.
      if (disposition[i] == '"') quoted = !quoted;
      if (disposition[i] == ';' && !quoted) return i;
    }
    return disposition.size();
  };
  std::size_t start = 0;
  // The '<=' lets an empty trailing item be read; after the last item, end equals size, start
  // becomes size + 1 and the loop stops.
  while (start <= disposition.size()) {
    const std::size_t end = item_end(start);
    const std::string_view item = disposition.substr(start, end - start);
    const auto equals = item.find('=');
    if (equals != std::string_view::npos && EqualsIgnoreCase(item.substr(0, equals), name)) {
      return std::string(item.substr(equals + 1));
    }
    start = end + 1;
  }
  return {};
}

std::string Dequote(std::string_view value) {
  if (value.empty() || value.front() != '"') return std::string(value);
  std::string out;
  for (std::size_t i = 1; i < value.size(); ++i) {
    if (value[i] != '"') {
      out += value[i];
    } else if (i + 1 < value.size() && value[i + 1] == '"') {
      out += '"';
      ++i;
    } else {
      return out;
    }
  }
  return std::string(value);  // no closing quote
}

std::string_view LastPathComponent(std::string_view path) {
  // ':' cuts too, so C:name.pptx gives name.pptx.
  const auto cut = path.find_last_of("\\/:");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

std::optional<std::string> UsableUploadName(std::string_view client_name) {
  const std::string name = SanitizeUtf8(LastPathComponent(client_name));
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte < 0x20 || byte == 0x7F) return std::nullopt;
    // U+0080 to U+009F are encoded as C2 80 to C2 9F.
    if (byte == 0xC2 && i + 1 < name.size()) {
      const auto next = static_cast<unsigned char>(name[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return std::nullopt;
    }
  }
  return name;
}

}  // namespace temberlo
