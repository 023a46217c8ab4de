/*
 * Splits a comma list in one left-to-right pass over a single position: each item is read either
 * quoted or bare, then the blanks and one separating comma are consumed.
 */
#include "service/comma_list.h"

namespace temberlo {

namespace {

bool IsBlank(char c) {
  const auto code = static_cast<unsigned char>(c);
  return code >= 1 && code <= 32;
}

}  // namespace

std::vector<std::string> SplitCommaList(std::string_view text) {
  // Everything from the first NUL on is dropped.
  text = text.substr(0, text.find('\0'));
  std::vector<std::string> items;
  std::size_t pos = 0;
  const auto skip_blanks = [&] {
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
  };
  skip_blanks();
  while (pos < text.size()) {
    std::string item;
    if (text[pos] == '"') {
      ++pos;
      while (pos < text.size()) {
        if (text[pos] == '"') {
          // A doubled quote adds one quote and stays inside the item; an opening quote that is
          // never closed runs to the end.
          if (pos + 1 < text.size() && text[pos + 1] == '"') {
            item += '"';
            pos += 2;
            continue;
          }
          ++pos;
          break;
        }
        item += text[pos++];
      }
    } else {
      const std::size_t start = pos;
      while (pos < text.size() && text[pos] != ',' && static_cast<unsigned char>(text[pos]) > 32) ++pos;
      item.assign(text.substr(start, pos - start));
    }
    items.push_back(std::move(item));
    skip_blanks();
    if (pos < text.size() && text[pos] == ',') {
      ++pos;
      // Example: "a," gives "a" and a final empty item, and "a,,b" gives "a", "", "b"; "a, " gives
      // only "a", because the end is tested before the blanks are skipped.
      if (pos == text.size()) items.emplace_back();
      skip_blanks();
    }
  }
  return items;
}

}  // namespace temberlo
