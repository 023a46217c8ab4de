// A small pull scanner for the XML parts of presentation packages: start tags with their attributes,
// end tags and text, with the predefined and numeric character references decoded. It checks that
// tags nest properly; it neither reads a DTD nor expands other entities.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace temberlo::presenter {

// Thrown when the document is not well-formed; the message says what and where.
class XmlError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The part of a qualified name after its prefix ("p:cTn" -> "cTn").
std::string_view LocalName(std::string_view qualified_name);

class XmlScanner {
 public:
  enum class Token { kStartTag, kEndTag, kText, kEnd };

  struct Attribute {
    std::string_view name;  // qualified, as written
    std::string value;      // references decoded
  };

  // `document` must outlive the scanner.
  explicit XmlScanner(std::string_view document);

  // Moves to the next token. An empty-element tag gives a start tag followed by its end tag.
  // Throws XmlError on malformed input.
  Token Next();

  // The qualified name of the current start or end tag.
  std::string_view Name() const { return name_; }
  // Number of elements open around the current token; a start tag counts itself.
  size_t Depth() const { return open_.size(); }
  const std::vector<Attribute>& Attributes() const { return attributes_; }
  // The value of the first attribute with this local name and, when `prefixed`, with a prefix.
  std::optional<std::string_view> FindAttribute(std::string_view local_name, bool prefixed = false) const;
  // The decoded text of the current text token.
  const std::string& Text() const { return text_; }

 private:
  std::optional<Token> ReadMarkup();  // nullopt after a comment, declaration or instruction
  void ReadStartTag();
  std::string_view ReadName();
  void SkipBlanks();
  void SkipPast(std::string_view terminator, const char* what);
  [[noreturn]] void Fail(const std::string& what) const;

  std::string_view doc_;
  size_t pos_ = 0;
  bool pending_end_ = false;  // an empty-element tag still owes its end tag
  bool pop_pending_ = false;  // the element of the last end tag is still on `open_`
  std::string_view name_;
  std::vector<Attribute> attributes_;
  std::string text_;
  std::vector<std::string_view> open_;
};

}  // namespace temberlo::presenter
