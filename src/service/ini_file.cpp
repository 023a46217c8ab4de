/*
 * Keeps a settings file in memory as its lines, each line's text held as read with its kind, name
 * and value parsed out, so that writing the file back reproduces every line it does not touch.
 * ReadDocument detects the encoding, splits the text into lines and parses each with ParseLine;
 * Serialize joins them again with the first line end the file used and re-encodes them. The
 * readers search the in-memory lines, while ApplyWrite and ApplyErase edit a Document. Change
 * either applies such an edit to this object, inside Edit, or re-reads the file, applies it and
 * replaces the file, all under one process-wide mutex.
 */
#include "service/ini_file.h"

#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "base/text.h"
#include "base/utf8_path.h"
#include "platform/atomic_file.h"

namespace temberlo {

namespace {

// The read limit, counted in UTF-8 characters rather than bytes; FindString and ReadInteger both
// cut values to it.
constexpr std::size_t kMaxValueCharacters = 2047;

// One lock for every settings file of the process: a write reads the file, changes it and replaces it,
// and two such writes must not interleave.
std::mutex& FileMutex() {
  // A function-local static: one mutex for the whole process, shared by every path.
  static std::mutex mutex;
  return mutex;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool IsQuote(char c) { return c == '"' || c == '\''; }

bool HasEnclosingQuotes(std::string_view text) {
  // Needs two characters of the same kind: `"a"` and `'a'` count, `"a'` and a lone `"` do not.
  return text.size() >= 2 && IsQuote(text.front()) && text.front() == text.back();
}

// The first `limit` characters of UTF-8 text (a character being a lead byte and its continuations).
std::string_view FirstCharacters(std::string_view text, std::size_t limit) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // `count` counts lead bytes, so a cut always falls before a lead byte and never inside a
    // character. With limit 2 and "abc", the third lead byte finds count == 2 and "ab" is
    // returned; text with no more than `limit` characters comes back whole.
    if ((byte & 0xC0) != 0x80 && count++ == limit) return text.substr(0, i);
  }
  return text;
}

// UTF-16LE without its byte-order mark to UTF-8; an unpaired surrogate or an odd last byte becomes
// U+FFFD.
std::string Utf16LeToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const auto unit = [&](std::size_t i) {
    return static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                 (static_cast<unsigned char>(bytes[i + 1]) << 8));
  };
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    const char16_t u = unit(i);
    // A high surrogate pairs only when a full second unit follows; `i + 3 < size` checks that
    // bytes i+2 and i+3 exist.
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
      const char16_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // For example 0xD83D followed by 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
        continue;
      }
    }
    AppendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? char32_t{0xFFFD} : char32_t{u});
  }
  // A leftover single byte after the last whole unit.
  if (i < bytes.size()) AppendUtf8(out, 0xFFFD);
  return out;
}

std::string Utf8ToUtf16Le(std::string_view utf8) {
  // The sequence length below is taken from the lead byte alone, so the loop relies on the
  // sanitized text holding only complete sequences.
  const std::string text = SanitizeUtf8(utf8);
  std::string out;
  out.reserve(text.size() * 2);
  const auto put = [&](char32_t u) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>((u >> 8) & 0xFF);
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t cp = length == 1   ? lead
                  : length == 2 ? (lead & 0x1F)
                  : length == 3 ? (lead & 0x0F)
                                : (lead & 0x07);
    for (int k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += static_cast<std::size_t>(length);
    // Code points above the 16-bit range are split into a high and a low surrogate, each written
    // low byte first.
    if (cp >= 0x10000) {
      put(0xD800 + ((cp - 0x10000) >> 10));
      put(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      put(cp);
    }
  }
  return out;
}

std::optional<std::int64_t> ParseIniInteger(std::string_view text) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  // Only text beginning "0x" or "0X", after an optional sign, is read as hexadecimal; anything
  // else, sign included, is passed whole to ParseDecimal.
  if (digits.size() < 2 || digits[0] != '0' || (digits[1] != 'x' && digits[1] != 'X')) {
    return ParseDecimal(text);
  }
  digits.remove_prefix(2);
  // "0x" with no digits is not an integer.
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    int digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    // Checked before shifting: a value up to int64 max >> 4, shifted by four with any digit added,
    // stays at or below int64 max, so the cast and the negation below cannot overflow. "0x10"
    // gives 16 and "-0x10" gives -16.
    if (value > (static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) >> 4)) {
      return std::nullopt;
    }
    value = (value << 4) | static_cast<std::uint64_t>(digit);
  }
  const auto result = static_cast<std::int64_t>(value);
  return negative ? -result : result;
}

bool HoldsLineBreak(std::string_view text) {
  // A NUL counts as a line break as well.
  return text.find_first_of("\r\n") != std::string_view::npos || text.find('\0') != std::string_view::npos;
}

void CheckNames(std::string_view section, std::string_view key) {
  const std::string_view trimmed_key = Trim(key);
  // The rules keep a name readable after a write: a key starting with '[' or ';' would parse back
  // as a section header or a comment, and a '=' in a key would move the split between key and
  // value.
  if (Trim(section).empty() || HoldsLineBreak(section) || section.find(']') != std::string_view::npos ||
      trimmed_key.empty() || HoldsLineBreak(key) || key.find('=') != std::string_view::npos ||
      trimmed_key.front() == '[' || trimmed_key.front() == ';') {
    throw std::invalid_argument("Not a settings file name: [" + std::string(section) + "] " +
                                std::string(key));
  }
}

// The value as the file holds it: quoted when the reader would otherwise drop its enclosing blanks
// or quotes.
std::string EncodeValue(std::string_view value) {
  // Checked first, so an invalid value throws even when it is empty.
  if (HoldsLineBreak(value)) throw std::invalid_argument("A settings value must be a single line");
  if (value.empty()) return {};
  // ParseLine trims blanks and strips one pair of enclosing quotes, so such values are wrapped in
  // double quotes: " a" is stored as `" a"`, and `'x'` as `"'x'"`, and each reads back unchanged.
  if (IsBlank(value.front()) || IsBlank(value.back()) || HasEnclosingQuotes(value)) {
    return "\"" + std::string(value) + "\"";
  }
  return std::string(value);
}

[[noreturn]] void ThrowUnableToWrite(const std::string& path) {
  throw std::runtime_error("Unable to write to " + path);
}

}  // namespace

IniFile::IniFile(std::string path, Document document, bool deferred)
    : path_(std::move(path)), document_(std::move(document)), deferred_(deferred) {}

IniFile IniFile::Load(const std::string& path) {
  Document document;
  // Reads under the same mutex as the writers, so a read never runs while a write in this process
  // is replacing the file.
  std::lock_guard lock(FileMutex());
  // Missing and unreadable files both give an empty document. The object is not deferred, so each
  // later write goes straight to the disk.
  if (ReadDocument(path, document) != ReadOutcome::kRead) document = Document();
  return IniFile(path, std::move(document), false);
}

void IniFile::Edit(const std::string& path, const std::function<void(IniFile&)>& change) {
  // Held for the whole call, including `change`. A write inside it goes through a deferred object
  // and only sets changed_, so the file is replaced at most once, and only when something changed.
  std::lock_guard lock(FileMutex());
  Document document;
  // A missing file starts as an empty document; only an unreadable one stops the call before
  // `change` runs.
  if (ReadDocument(path, document) == ReadOutcome::kUnreadable) ThrowUnableToWrite(path);
  IniFile file(path, std::move(document), true);
  change(file);
  // When `change` throws, nothing is written.
  if (file.changed_ && !platform::ReplaceFileAtomically(path, Serialize(file.document_))) {
    ThrowUnableToWrite(path);
  }
}

IniFile::ReadOutcome IniFile::ReadDocument(const std::string& path, Document& document) {
  std::error_code error;
  const auto status = std::filesystem::status(PathFromUtf8(path), error);
  // The missing case is tested before the error, so a missing file gives kMissing and not
  // kUnreadable.
  if (status.type() == std::filesystem::file_type::not_found) return ReadOutcome::kMissing;
  if (error || status.type() != std::filesystem::file_type::regular) return ReadOutcome::kUnreadable;
  std::ifstream in(PathFromUtf8(path), std::ios::binary);
  if (!in) return ReadOutcome::kUnreadable;
  std::ostringstream content;
  // Streaming an empty buffer into `content` sets failbit, so an empty file is recognised by peek
  // and read as no lines rather than as unreadable.
  if (in.peek() != std::ifstream::traits_type::eof() && !(content << in.rdbuf()))
    return ReadOutcome::kUnreadable;
  if (in.bad()) return ReadOutcome::kUnreadable;
  std::string bytes = std::move(content).str();

  std::string text;
  // The byte-order mark is dropped from the text and remembered in `encoding`, so Serialize writes
  // it back. UTF-16LE text is turned into UTF-8 here and turned back on writing.
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    document.encoding = Encoding::kUtf8Bom;
    text = bytes.substr(3);
  } else if (bytes.starts_with("\xFF\xFE")) {
    document.encoding = Encoding::kUtf16Le;
    text = Utf16LeToUtf8(std::string_view(bytes).substr(2));
  } else {
    text = std::move(bytes);
  }

  std::size_t start = 0;
  bool first_end = true;
  // A final newline ends the loop without an extra empty line. "a\r\nb" gives the lines "a" and
  // "b" with line_end "\r\n".
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
      // Only the first line that ends in a newline decides the line end, and Serialize uses it for
      // every line.
      if (first_end && end < text.size()) document.line_end = "\r\n";
    }
    if (end < text.size()) first_end = false;
    document.lines.push_back(ParseLine(std::move(line)));
    start = end + 1;
  }
  return ReadOutcome::kRead;
}

IniFile::Line IniFile::ParseLine(std::string text) {
  Line line;
  const std::string_view trimmed = Trim(text);
  if (!trimmed.empty() && trimmed.front() == '[') {
    // The last ']' closes the header and anything after it is ignored; a '[' line without any ']'
    // stays kOther.
    const auto close = trimmed.rfind(']');
    if (close != std::string_view::npos) {
      line.kind = LineKind::kSection;
      line.name = std::string(Trim(trimmed.substr(1, close - 1)));
    }
  } else if (!trimmed.empty() && trimmed.front() != ';') {
    const auto equals = trimmed.find('=');
    if (equals != std::string_view::npos && !Trim(trimmed.substr(0, equals)).empty()) {
      line.kind = LineKind::kEntry;
      line.name = std::string(Trim(trimmed.substr(0, equals)));
      std::string_view value = Trim(trimmed.substr(equals + 1));
      if (HasEnclosingQuotes(value)) value = value.substr(1, value.size() - 2);
      line.value = std::string(value);
    }
  }
  // The raw text is kept for every kind, so untouched lines are written back exactly as read.
  line.text = std::move(text);
  return line;
}

std::string IniFile::Serialize(const Document& document) {
  std::string text;
  for (const Line& line : document.lines) {
    text += line.text;
    // Every line, the last one included, gets a line end, so a file whose last line had none gains
    // one when written.
    text += document.line_end;
  }
  switch (document.encoding) {
    case Encoding::kUtf8:
      return text;
    case Encoding::kUtf8Bom:
      return "\xEF\xBB\xBF" + text;
    case Encoding::kUtf16Le:
      return "\xFF\xFE" + Utf8ToUtf16Le(text);
  }
  // Reached only for a value outside the listed encodings.
  return text;
}

// The first matching key in file order, across every occurrence of the section. Entries above the
// first header belong to no section and are never found.
const IniFile::Line* IniFile::FindEntry(std::string_view section, std::string_view key) const {
  bool inside = false;
  for (const Line& line : document_.lines) {
    if (line.kind == LineKind::kSection) {
      inside = EqualsIgnoreCase(line.name, section);
    } else if (inside && line.kind == LineKind::kEntry && EqualsIgnoreCase(line.name, key)) {
      return &line;
    }
  }
  return nullptr;
}

std::optional<std::string> IniFile::FindString(std::string_view section, std::string_view key) const {
  const Line* line = FindEntry(section, key);
  if (line == nullptr) return std::nullopt;
  // Cut to kMaxValueCharacters characters.
  return std::string(FirstCharacters(line->value, kMaxValueCharacters));
}

std::string IniFile::ReadString(std::string_view section, std::string_view key) const {
  return FindString(section, key).value_or(std::string());
}

std::optional<std::int64_t> IniFile::ReadInteger(std::string_view section, std::string_view key) const {
  const Line* line = FindEntry(section, key);
  if (line == nullptr) return std::nullopt;
  return ParseIniInteger(FirstCharacters(line->value, kMaxValueCharacters));
}

std::int64_t IniFile::ReadInteger(std::string_view section, std::string_view key,
                                  std::int64_t default_value) const {
  return ReadInteger(section, key).value_or(default_value);
}

bool IniFile::ReadFlag(std::string_view section, std::string_view key, bool default_value) const {
  const auto value = ReadInteger(section, key);
  return value ? *value != 0 : default_value;
}

// A header with no entries below it counts as absent.
bool IniFile::SectionExists(std::string_view section) const {
  bool inside = false;
  for (const Line& line : document_.lines) {
    if (line.kind == LineKind::kSection) {
      inside = EqualsIgnoreCase(line.name, section);
    } else if (inside && line.kind == LineKind::kEntry) {
      return true;
    }
  }
  return false;
}

void IniFile::ApplyWrite(Document& document, std::string_view section, std::string_view key,
                         std::string_view value) {
  // Encoded before any line is touched, so a refused value leaves the document unchanged.
  const std::string encoded = EncodeValue(value);
  auto& lines = document.lines;
  const auto entry_line = [&](std::string name) {
    Line line;
    line.kind = LineKind::kEntry;
    line.text = name + "=" + encoded;
    line.name = std::move(name);
    // The unencoded value, so that reads through the same object return exactly what was written.
    line.value = std::string(value);
    return line;
  };

  // The entry that a read finds is the one replaced.
  bool inside = false;
  for (Line& line : lines) {
    if (line.kind == LineKind::kSection) {
      inside = EqualsIgnoreCase(line.name, section);
    } else if (inside && line.kind == LineKind::kEntry && EqualsIgnoreCase(line.name, key)) {
      // The key keeps its spelling from the file; the line's text is rebuilt, so its original
      // spacing is not kept.
      line = entry_line(line.name);
      return;
    }
  }
  // A new key goes behind the last entry of the section's first occurrence.
  for (std::size_t header = 0; header < lines.size(); ++header) {
    if (lines[header].kind != LineKind::kSection || !EqualsIgnoreCase(lines[header].name, section)) continue;
    std::size_t insert_at = header + 1;
    for (std::size_t i = header + 1; i < lines.size() && lines[i].kind != LineKind::kSection; ++i) {
      // Only entries move the insertion point, so comments and blank lines that follow the last
      // entry stay after the new key; a section with no entries gets the key straight after its
      // header.
      if (lines[i].kind == LineKind::kEntry) insert_at = i + 1;
    }
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insert_at), entry_line(std::string(Trim(key))));
    return;
  }
  // A blank line separates a new section from non-blank text above it.
  if (!lines.empty() && !Trim(lines.back().text).empty()) lines.push_back(ParseLine(std::string()));
  lines.push_back(ParseLine("[" + std::string(Trim(section)) + "]"));
  lines.push_back(entry_line(std::string(Trim(key))));
}

bool IniFile::ApplyErase(Document& document, std::string_view section) {
  std::vector<Line> kept;
  kept.reserve(document.lines.size());
  bool erasing = false;
  for (Line& line : document.lines) {
    // Every occurrence of the section goes, from its header up to the next header, comments
    // included; lines above the first header are never erased.
    if (line.kind == LineKind::kSection) erasing = EqualsIgnoreCase(line.name, section);
    if (!erasing) kept.push_back(std::move(line));
  }
  const bool changed = kept.size() != document.lines.size();
  document.lines = std::move(kept);
  return changed;
}

void IniFile::Change(const std::function<bool(Document&)>& change) {
  if (deferred_) {
    // Only the in-memory document changes; Edit writes it when `change` returns.
    if (change(document_)) changed_ = true;
    return;
  }
  std::lock_guard lock(FileMutex());
  Document document;
  // The file is read again under the lock, so changes made on the disk since Load are kept, not
  // overwritten with this object's older copy.
  if (ReadDocument(path_, document) == ReadOutcome::kUnreadable) ThrowUnableToWrite(path_);
  if (change(document) && !platform::ReplaceFileAtomically(path_, Serialize(document))) {
    ThrowUnableToWrite(path_);
  }
  // Reads through this object then see the file as it now is, even when `change` changed nothing;
  // when the replace fails, the exception leaves document_ as it was.
  document_ = std::move(document);
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  CheckNames(section, key);
  EncodeValue(value);  // refuses a value that cannot be stored before the file is touched
  Change([&](Document& document) {
    ApplyWrite(document, section, key, value);
    return true;
  });
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, std::int64_t value) {
  WriteString(section, key, std::to_string(value));
}

void IniFile::WriteFlag(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void IniFile::EraseSection(std::string_view section) {
  // Lighter than CheckNames: a ']' is accepted, since nothing is written for the name.
  if (Trim(section).empty() || HoldsLineBreak(section)) {
    throw std::invalid_argument("Not a settings section name: " + std::string(section));
  }
  Change([&](Document& document) { return ApplyErase(document, section); });
}

}  // namespace temberlo
