// The page-variable filter: replaces "<%name%>" with the parts of a page object and values of the
// session, and writes them on into the language filter. It owns the whole chain of one page:
// itself, the language stream and the memory buffer at the end.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/byte_stream.h"
#include "base/request.h"
#include "pages/disp_objects.h"
#include "pages/lang_stream.h"
#include "pages/replace_stream.h"

namespace temberlo {

struct TLangRec {
  const char* langid;
  const char* langname;
};

// The selectable languages, in the order of the language list.
inline constexpr TLangRec LangRecs[] = {
    {"eng", "<?english?>"},
    {"rus", "<?russian?>"},
    {"deu", "<?deutsch?>"},
};

// Text with &, <, >, " and ' replaced by character references.
std::string HtmlEscape(std::string_view text);

// Values the page variables take from the program rather than from the request.
struct TPageSettings {
  std::string ServerVersion = {};    // the program's file version text
  std::string UpdateNoticeUrl = {};  // the update-notice script's address; empty: no script element
};

class TprocessingStream final : public TReplaceStream {
 public:
  TprocessingStream(std::unique_ptr<TBaseDispObject> ADispObj, std::string_view Lang,
                    RequestInfo& ARequestInfo, TPageSettings Settings);

  // The memory buffer at the end of the chain.
  MemoryStream& Output() { return *buffer_; }

 protected:
  void Process(const std::string& Name) override;

 private:
  struct Chain {
    std::unique_ptr<MemoryStream> buffer;
    std::unique_ptr<TLangStream> lang;
  };
  static Chain MakeChain(std::string_view Lang);
  TprocessingStream(Chain chain, std::unique_ptr<TBaseDispObject> ADispObj, RequestInfo& ARequestInfo,
                    TPageSettings Settings);

  std::string LangList() const;

  std::unique_ptr<MemoryStream> buffer_;
  std::unique_ptr<TLangStream> lang_;
  std::unique_ptr<TBaseDispObject> FDispObj;
  RequestInfo& FReq;
  TPageSettings settings_;
};

}  // namespace temberlo
