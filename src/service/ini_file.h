// The settings file: an INI text file read and written the way the Windows profile routines do it.
// Section and key names compare without regard to letter case, blanks around names and values are
// dropped, and whatever the file holds besides the entries (comments, unknown sections, garbage lines)
// is kept when the file is written. Every write goes to the disk at once, replacing the file
// atomically, readable by its owner only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace temberlo {

class IniFile {
 public:
  // Reads the file. A missing or unreadable file reads as an empty one; that is not an error.
  static IniFile Load(const std::string& path);

  // Runs `change` on the file as it is on the disk now and writes the result once, atomically: the
  // writes made inside `change` reach the file together or not at all. Other writers of any settings
  // file wait meanwhile. `change` must not write through another IniFile. Throws
  // std::runtime_error("Unable to write to <path>") when the file cannot be read or written.
  static void Edit(const std::string& path, const std::function<void(IniFile&)>& change);

  const std::string& Path() const { return path_; }

  // The text of a key (up to 2047 characters, one pair of enclosing quotes removed); nullopt when the
  // key is absent.
  std::optional<std::string> FindString(std::string_view section, std::string_view key) const;
  // The text of a key; empty when absent.
  std::string ReadString(std::string_view section, std::string_view key) const;
  // Decimal, or hexadecimal after "0x" or "0X"; nullopt when absent or not an integer.
  std::optional<std::int64_t> ReadInteger(std::string_view section, std::string_view key) const;
  std::int64_t ReadInteger(std::string_view section, std::string_view key, std::int64_t default_value) const;
  // An integer, true when not 0; `default_value` when absent or not an integer.
  bool ReadFlag(std::string_view section, std::string_view key, bool default_value) const;
  // True when the section holds at least one key.
  bool SectionExists(std::string_view section) const;

  // Each write goes to the file at once (inside Edit: when Edit ends), creating the file and the section
  // when needed. Throws std::runtime_error("Unable to write to <path>") when the system refuses.
  // Names must not hold line breaks, '=' (keys) or ']' (sections); values must not hold line breaks.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, std::int64_t value);
  void WriteFlag(std::string_view section, std::string_view key, bool value);
  void EraseSection(std::string_view section);

 private:
  enum class Encoding { kUtf8, kUtf8Bom, kUtf16Le };
  enum class LineKind { kOther, kSection, kEntry };
  struct Line {
    LineKind kind = LineKind::kOther;
    std::string text;   // as in the file, without the line end
    std::string name;   // the section's name or the entry's key
    std::string value;  // the entry's value as read
  };
  struct Document {
    std::vector<Line> lines;
    std::string line_end = "\n";
    Encoding encoding = Encoding::kUtf8;
  };
  enum class ReadOutcome { kRead, kMissing, kUnreadable };

  IniFile(std::string path, Document document, bool deferred);

  static ReadOutcome ReadDocument(const std::string& path, Document& document);
  static Line ParseLine(std::string text);
  static std::string Serialize(const Document& document);
  static void ApplyWrite(Document& document, std::string_view section, std::string_view key,
                         std::string_view value);
  static bool ApplyErase(Document& document, std::string_view section);  // true when something went
  const Line* FindEntry(std::string_view section, std::string_view key) const;
  // Applies `change` to the file as it is now and writes it, or only to this object inside Edit.
  // `change` answers whether it changed anything; nothing is written when it did not.
  void Change(const std::function<bool(Document&)>& change);

  std::string path_;
  Document document_;
  bool deferred_ = false;  // inside Edit: writes wait for its end
  bool changed_ = false;
};

}  // namespace temberlo
