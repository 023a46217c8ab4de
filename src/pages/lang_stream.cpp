/*
 * Reads a language's string table from the resources and fills the "<?key?>" placeholders from it.
 * The table is loaded and split into lines once, in the constructor, and each placeholder then
 * searches those lines in order.
 */
#include "pages/lang_stream.h"

#include "base/text.h"
#include "resources/text_resources.h"

namespace temberlo {

std::vector<std::string> SplitLangLines(std::string_view FileBytes) {
  std::vector<std::string> lines;
  // Three bytes or fewer hold at most the byte-order mark, so the table is empty.
  if (FileBytes.size() <= 3) return lines;
  const std::string text = SanitizeUtf8(FileBytes.substr(3));
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t stop = text.find_first_of("\r\n", start);
    if (stop == std::string::npos) {
      lines.emplace_back(text, start);
      break;
    }
    lines.emplace_back(text, start, stop - start);
    start = stop + 1;
    // A CR directly followed by LF is one line break: "a\r\n\r\nb" gives "a", "" and "b".
    if (text[stop] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
  return lines;
}

std::vector<std::string> LoadLangLines(std::string_view Lang) {
  std::string name(Lang);
  name += "strres";
  const auto bytes = FindTextRes(name);
  return bytes ? SplitLangLines(*bytes) : std::vector<std::string>();
}

std::string LookupLangValue(const std::vector<std::string>& Lines, std::string_view Name) {
  for (const auto& line : Lines) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (EqualsIgnoreCase(std::string_view(line).substr(0, eq), Name)) return line.substr(eq + 1);
  }
  return {};
}

TLangStream::TLangStream(ByteStream& InStream, std::string_view Lang)
    : TReplaceStream(InStream, '?'), FSL(LoadLangLines(Lang)) {}

void TLangStream::Process(const std::string& Name) {
  const std::string value = LookupLangValue(FSL, Name);
  // An unknown key or an empty value writes nothing, so the placeholder disappears from the page.
  if (!value.empty()) InsStream().Write(value);
}

}  // namespace temberlo
