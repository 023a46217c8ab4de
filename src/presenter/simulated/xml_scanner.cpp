// The XML pull scanner of the stand-in's package reader.
#include "presenter/simulated/xml_scanner.h"

#include <cstdint>

namespace temberlo::presenter {
namespace {

// The four XML whitespace characters.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Code points 0, those above 0x10FFFF and surrogates become U+FFFD. The rest take one to four
// bytes; e.g. 0xE9 becomes C3 A9.
void AppendUtf8(std::uint32_t code, std::string& out) {
  if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Decodes one character reference whose body (between '&' and ';') is `ref`; false when it is not
// one this scanner knows.
bool DecodeReference(std::string_view ref, std::string& out) {
  // The only named references accepted are these five predefined ones.
  static constexpr struct {
    std::string_view name;
    char value;
  } kNamed[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
  for (const auto& named : kNamed) {
    if (ref == named.name) {
      out += named.value;
      return true;
    }
  }
  // A numeric reference is '#' followed by decimal digits, or '#x' followed by hex digits; an
  // uppercase 'X' is not accepted. At most 8 digits keeps the code within 32 bits, and larger
  // values become U+FFFD.
  if (ref.size() < 2 || ref[0] != '#') return false;
  const bool hex = ref[1] == 'x';
  std::string_view digits = ref.substr(hex ? 2 : 1);
  if (digits.empty() || digits.size() > 8) return false;
  std::uint32_t code = 0;
  for (char c : digits) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (hex && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (hex && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return false;
    }
    code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
  }
  AppendUtf8(code, out);
  return true;
}

// Appends `raw` with its references decoded; an unknown reference is kept as written.
void AppendDecoded(std::string_view raw, std::string& out) {
  // If no semicolon follows, or the reference is unknown, only the '&' is copied and scanning
  // resumes after it, so "a&b;c" comes out unchanged.
  size_t pos = 0;
  while (pos < raw.size()) {
    size_t amp = raw.find('&', pos);
    if (amp == std::string_view::npos) {
      out.append(raw.substr(pos));
      return;
    }
    out.append(raw.substr(pos, amp - pos));
    size_t semicolon = raw.find(';', amp);
    if (semicolon != std::string_view::npos &&
        DecodeReference(raw.substr(amp + 1, semicolon - amp - 1), out)) {
      pos = semicolon + 1;
    } else {
      out += '&';
      pos = amp + 1;
    }
  }
}

}  // namespace

// The part after the first colon, or the whole name when there is no colon.
std::string_view LocalName(std::string_view qualified_name) {
  size_t colon = qualified_name.find(':');
  return colon == std::string_view::npos ? qualified_name : qualified_name.substr(colon + 1);
}

XmlScanner::XmlScanner(std::string_view document) : doc_(document) {}

XmlScanner::Token XmlScanner::Next() {
  // A self-closing tag yields a start tag and then, on this next call, a synthetic end tag with
  // the same name. An element leaves open_ only on the call after its end tag, through
  // pop_pending_, so it stays open while the caller handles that end tag.
  if (pending_end_) {
    pending_end_ = false;
    name_ = open_.back();
    attributes_.clear();
    pop_pending_ = true;
    return Token::kEndTag;
  }
  if (pop_pending_) {
    open_.pop_back();
    pop_pending_ = false;
  }
  while (pos_ < doc_.size()) {
    if (doc_[pos_] == '<') {
      // Skipped markup (declarations, comments, processing instructions) returns nothing, and the
      // loop moves on.
      if (std::optional<Token> token = ReadMarkup()) return *token;
      continue;
    }
    size_t end = doc_.find('<', pos_);
    if (end == std::string_view::npos) end = doc_.size();
    std::string_view raw = doc_.substr(pos_, end - pos_);
    pos_ = end;
    if (open_.empty()) continue;  // blanks around the root element
    // Text is decoded into text_, which the next text token overwrites.
    text_.clear();
    AppendDecoded(raw, text_);
    return Token::kText;
  }
  // Reaching the end with elements still open throws; otherwise kEnd is returned.
  if (!open_.empty()) Fail("element <" + std::string(open_.back()) + "> is not closed");
  return Token::kEnd;
}

std::optional<XmlScanner::Token> XmlScanner::ReadMarkup() {
  std::string_view rest = doc_.substr(pos_);
  if (rest.starts_with("<?")) {
    SkipPast("?>", "processing instruction");
    return std::nullopt;
  }
  if (rest.starts_with("<!--")) {
    SkipPast("-->", "comment");
    return std::nullopt;
  }
  // CDATA content is taken raw, without reference decoding; pos_ - 3 leaves out the terminator.
  if (rest.starts_with("<![CDATA[")) {
    pos_ += 9;
    size_t start = pos_;
    SkipPast("]]>", "CDATA section");
    text_.assign(doc_.substr(start, pos_ - 3 - start));
    if (open_.empty()) Fail("text outside the root element");
    return Token::kText;
  }
  if (rest.starts_with("<!")) {
    // A document type declaration; an internal subset in brackets is skipped whole.
    int brackets = 0;
    for (++pos_; pos_ < doc_.size(); ++pos_) {
      char c = doc_[pos_];
      if (c == '[') ++brackets;
      if (c == ']') --brackets;
      if (c == '>' && brackets <= 0) {
        ++pos_;
        return std::nullopt;
      }
    }
    // Fail throws, so an unterminated declaration never falls through to the tag code.
    Fail("unterminated declaration");
  }
  attributes_.clear();
  // An end tag must match the innermost open element, and its pop is deferred as for a
  // self-closing tag.
  if (rest.starts_with("</")) {
    pos_ += 2;
    name_ = ReadName();
    SkipBlanks();
    if (pos_ >= doc_.size() || doc_[pos_] != '>') Fail("malformed end tag");
    ++pos_;
    if (open_.empty() || open_.back() != name_) Fail("unexpected end tag </" + std::string(name_) + ">");
    pop_pending_ = true;
    return Token::kEndTag;
  }
  // Skips the '<'.
  ++pos_;
  ReadStartTag();
  return Token::kStartTag;
}

void XmlScanner::ReadStartTag() {
  // name_ and the attribute names are views into the document, while the values are decoded
  // copies. The element is pushed onto open_ after its attributes, also when it is self-closing,
  // so Next can pair the synthetic end tag with it.
  name_ = ReadName();
  while (true) {
    SkipBlanks();
    if (pos_ >= doc_.size()) Fail("unterminated tag <" + std::string(name_) + ">");
    if (doc_[pos_] == '>') {
      ++pos_;
      break;
    }
    if (doc_.substr(pos_).starts_with("/>")) {
      pos_ += 2;
      pending_end_ = true;
      break;
    }
    std::string_view attribute_name = ReadName();
    SkipBlanks();
    if (pos_ >= doc_.size() || doc_[pos_] != '=') Fail("attribute without value");
    ++pos_;
    SkipBlanks();
    if (pos_ >= doc_.size() || (doc_[pos_] != '"' && doc_[pos_] != '\'')) Fail("unquoted attribute value");
    char quote = doc_[pos_++];
    size_t end = doc_.find(quote, pos_);
    if (end == std::string_view::npos) Fail("unterminated attribute value");
    std::string_view raw = doc_.substr(pos_, end - pos_);
    if (raw.find('<') != std::string_view::npos) Fail("'<' in an attribute value");
    Attribute attribute{.name = attribute_name, .value = {}};
    AppendDecoded(raw, attribute.value);
    attributes_.push_back(std::move(attribute));
    pos_ = end + 1;
  }
  open_.push_back(name_);
}

// Reads up to a blank or one of the delimiters. No other character is checked, but an empty name
// throws.
std::string_view XmlScanner::ReadName() {
  size_t start = pos_;
  while (pos_ < doc_.size()) {
    char c = doc_[pos_];
    if (IsBlank(c) || c == '/' || c == '>' || c == '=' || c == '<' || c == '"' || c == '\'') break;
    ++pos_;
  }
  if (pos_ == start) Fail("name expected");
  return doc_.substr(start, pos_ - start);
}

void XmlScanner::SkipBlanks() {
  while (pos_ < doc_.size() && IsBlank(doc_[pos_])) ++pos_;
}

void XmlScanner::SkipPast(std::string_view terminator, const char* what) {
  size_t end = doc_.find(terminator, pos_);
  if (end == std::string_view::npos) Fail(std::string("unterminated ") + what);
  pos_ = end + terminator.size();
}

// Returns the first attribute in document order whose local name matches. With `prefixed`, an
// attribute without a prefix is passed over.
std::optional<std::string_view> XmlScanner::FindAttribute(std::string_view local_name, bool prefixed) const {
  for (const Attribute& attribute : attributes_) {
    if (LocalName(attribute.name) != local_name) continue;
    if (prefixed && attribute.name.find(':') == std::string_view::npos) continue;
    return attribute.value;
  }
  return std::nullopt;
}

// The message ends with the scanner's current offset.
void XmlScanner::Fail(const std::string& what) const {
  throw XmlError(what + " at offset " + std::to_string(pos_));
}

}  // namespace temberlo::presenter
