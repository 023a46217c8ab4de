/*
 * Produces the page for "/". The dispatcher made through DispatcherClass updates the session and
 * returns a page object. The processing stream then fills that object's parts into the "indexhtml"
 * skeleton in the session's language.
 */
#include "pages/page_delivery.h"

#include <memory>
#include <stdexcept>
#include <utility>

#include "pages/dispatcher.h"
#include "pages/processing_stream.h"
#include "resources/text_resources.h"

namespace temberlo {

PageResult GivePage(RequestInfo& request, const PageContext& context) {
  if (!request.session) throw std::logic_error("A page request without a session");
  Session& session = *request.session;

  // This is read before dispatching so that a login made by this request can be told apart from
  // one made earlier.
  const bool had_user = !session.Get("UserName").empty();
  auto auth = std::make_shared<const std::function<bool()>>(context.authenticate);
  auto page = TBaseDispathcer::GetDispObj(DispatcherClass(request, std::move(auth)));

  PageResult result;
  result.logged_in = !had_user && request.Field("func") == "authorize" && !session.Get("UserName").empty();

  std::string lang = session.Get("lang");
  // The first page of a session fixes its language: the lang cookie if one was sent, otherwise
  // "eng".
  if (lang.empty()) {
    lang = request.HasCookie("lang") ? request.Cookie("lang") : std::string("eng");
    session.Set("lang", lang);
  }

  TprocessingStream strm(
      std::move(page), lang, request,
      TPageSettings{.ServerVersion = context.server_version, .UpdateNoticeUrl = context.update_notice_url});
  TextResToStream("indexhtml", strm);
  result.body = strm.Output().TakeBytes();
  return result;
}

}  // namespace temberlo
