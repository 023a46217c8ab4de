/*
 * Decodes the text forms of a request: percent-escapes, URL-encoded name=value lists appended to
 * FormFields, a target split into a decoded path and a raw query, and a Cookie header split into
 * name-value pairs.
 */
#include "web/form_fields.h"

namespace temberlo {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string PercentDecode(std::string_view text, bool plus_is_blank) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // An escape needs two hex digits after '%': "%4" or "%G1" is copied unchanged, while "%41"
    // gives 'A'.
    if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else if (c == '+' && plus_is_blank) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

void AppendFormPairs(std::string_view encoded, FormFields& fields) {
  while (!encoded.empty()) {
    const std::size_t amp = encoded.find('&');
    const std::string_view pair = encoded.substr(0, amp);
    encoded = amp == std::string_view::npos ? std::string_view() : encoded.substr(amp + 1);
    // Empty pairs, as between "&&" or after a trailing '&', are skipped.
    if (pair.empty()) continue;
    // Splitting before decoding keeps an encoded %26 or %3D inside its name or value; the split is
    // at the first '=', so "a=b=c" gives a and b=c.
    const std::size_t eq = pair.find('=');
    if (eq == std::string_view::npos) {
      fields.emplace_back(PercentDecode(pair, true), std::string());
    } else {
      fields.emplace_back(PercentDecode(pair.substr(0, eq), true), PercentDecode(pair.substr(eq + 1), true));
    }
  }
}

std::pair<std::string, std::string_view> SplitTarget(std::string_view target) {
  const std::size_t question = target.find('?');
  const std::string_view path = target.substr(0, question);
  const std::string_view query = question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
  // The path is decoded with '+' kept as it is; the query stays encoded so AppendFormPairs can
  // still split it.
  return {PercentDecode(path, false), query};
}

std::vector<std::pair<std::string, std::string>> ParseCookieHeader(std::string_view header) {
  std::vector<std::pair<std::string, std::string>> cookies;
  while (!header.empty()) {
    const std::size_t semicolon = header.find(';');
    const std::string_view item = Trim(header.substr(0, semicolon));
    header = semicolon == std::string_view::npos ? std::string_view() : header.substr(semicolon + 1);
    const std::size_t eq = item.find('=');
    if (item.empty() || eq == std::string_view::npos) continue;
    std::string_view value = Trim(item.substr(eq + 1));
    // One pair of enclosing quotes is removed after trimming, so name = "v" gives v.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    // Duplicate names are all kept, in header order.
    cookies.emplace_back(std::string(Trim(item.substr(0, eq))), std::string(value));
  }
  return cookies;
}

}  // namespace temberlo
