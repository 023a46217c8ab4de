#include "pages/processing_stream.h"

#include <utility>

#include "base/text.h"

namespace temberlo {

std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
        break;
    }
  }
  return out;
}

TprocessingStream::Chain TprocessingStream::MakeChain(std::string_view Lang) {
  Chain chain;
  chain.buffer = std::make_unique<MemoryStream>();
  chain.lang = std::make_unique<TLangStream>(*chain.buffer, Lang);
  return chain;
}

TprocessingStream::TprocessingStream(std::unique_ptr<TBaseDispObject> ADispObj, std::string_view Lang,
                                     RequestInfo& ARequestInfo, TPageSettings Settings)
    : TprocessingStream(MakeChain(Lang), std::move(ADispObj), ARequestInfo, std::move(Settings)) {}

// The base keeps a reference to the language stream; the stream itself lives on the heap, so moving
// its owner into the member below leaves the reference valid.
TprocessingStream::TprocessingStream(Chain chain, std::unique_ptr<TBaseDispObject> ADispObj,
                                     RequestInfo& ARequestInfo, TPageSettings Settings)
    : TReplaceStream(*chain.lang, '%'),
      buffer_(std::move(chain.buffer)),
      lang_(std::move(chain.lang)),
      FDispObj(std::move(ADispObj)),
      FReq(ARequestInfo),
      settings_(std::move(Settings)) {}

std::string TprocessingStream::LangList() const {
  const std::string lang = FReq.session ? FReq.session->Get("lang") : std::string();
  std::string out;
  for (const auto& rec : LangRecs) {
    out += "<option value='";
    out += rec.langid;
    out += "'";
    if (lang == rec.langid) out += " selected ";
    out += ">";
    out += rec.langname;
    out += "</option>\r\n";
  }
  return out;
}

void TprocessingStream::Process(const std::string& Name) {
  std::string text;
  if (Name == "reqstyles") {
    text = FDispObj->GetReqStyles();
  } else if (Name == "reqscripts") {
    text = FDispObj->GetReqScripts();
  } else if (Name == "title") {
    text = FDispObj->GetTitle();
  } else if (Name == "docready") {
    text = FDispObj->GetDocReady();
  } else if (Name == "body") {
    text = FDispObj->GetBody();
  } else if (Name == "user") {
    // The session holds the name as the form sent it, one octet per character: decode it as UTF-8
    // so that it is shown as typed, and escape it so that it is shown as text.
    if (FReq.session) text = HtmlEscape(SanitizeUtf8(FReq.session->Get("UserName")));
  } else if (Name == "server-version") {
    text = settings_.ServerVersion;
  } else if (Name == "langlist") {
    text = LangList();
  } else if (Name == "updatenotice") {
    if (!settings_.UpdateNoticeUrl.empty()) {
      text =
          "<script type=\"text/javascript\" src=\"" + HtmlEscape(settings_.UpdateNoticeUrl) + "\"></script>";
    }
  }
  if (!text.empty()) InsStream().Write(text);
}

}  // namespace temberlo
