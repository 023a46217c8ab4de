// The language filter: replaces "<?key?>" with the value of that key in the string table of one
// language, and the reading of those string tables.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pages/replace_stream.h"

namespace temberlo {

// The lines of a string table file: its bytes without the first three (the byte-order mark), decoded
// as UTF-8 and split at CR LF, a lone CR or a lone LF.
std::vector<std::string> SplitLangLines(std::string_view FileBytes);

// The lines of the string table of a language: the resource `Lang` + "strres"; none when missing.
std::vector<std::string> LoadLangLines(std::string_view Lang);

// The value of the first line whose text before its first '=' equals Name without regard to letter
// case; empty when there is none. Lines without '=' are ignored.
std::string LookupLangValue(const std::vector<std::string>& Lines, std::string_view Name);

class TLangStream final : public TReplaceStream {
 public:
  TLangStream(ByteStream& InStream, std::string_view Lang);

  const std::vector<std::string>& Lines() const { return FSL; }

 protected:
  void Process(const std::string& Name) override;

 private:
  std::vector<std::string> FSL;
};

}  // namespace temberlo
