/*
 * Builds the page parts that the skeleton asks for. Each page object's constructor registers the
 * script files it needs, and GetReqScripts and GetReqStyles turn the registered names into script
 * and link elements. Each GetBody and GetDocReady loads its named text resource on every call. The
 * login page registers nothing and keeps the base's empty start-up code.
 */
#include "pages/disp_objects.h"

#include "resources/text_resources.h"

namespace temberlo {

namespace {

std::string JoinLinks(const std::vector<std::string>& entries, const char* before, const char* after) {
  std::string out;
  for (const auto& entry : entries) {
    out += before;
    out += entry;
    out += after;
    // Each element ends its own line, so an empty list gives empty text.
    out += "\r\n";
  }
  return out;
}

}  // namespace

std::string TBaseDispObject::GetReqStyles() const {
  return JoinLinks(FReqStyles, "<link rel=\"stylesheet\" type=\"text/css\" href=\"", "\" />");
}

std::string TBaseDispObject::GetReqScripts() const {
  return JoinLinks(FReqScripts, "<script type=\"text/javascript\" src=\"", "\"></script>");
}

std::string TAuthPage::GetBody() const { return LoadTextRes("authhtml"); }

THomePage::THomePage() { AddRqScript("home.js"); }
std::string THomePage::GetDocReady() const { return LoadTextRes("homeinjs"); }
std::string THomePage::GetBody() const { return LoadTextRes("homehtml"); }

TFileMan::TFileMan() { AddRqScript("fileman.js"); }
std::string TFileMan::GetDocReady() const { return LoadTextRes("filemaninjs"); }
std::string TFileMan::GetBody() const { return LoadTextRes("filemanhtml"); }

TPresentPage::TPresentPage() { AddRqScript("present.js"); }
std::string TPresentPage::GetDocReady() const { return LoadTextRes("presentinjs"); }
std::string TPresentPage::GetBody() const { return LoadTextRes("presenthtml"); }

TSettingsPage::TSettingsPage() { AddRqScript("settings.js"); }
std::string TSettingsPage::GetDocReady() const { return LoadTextRes("settingsinjs"); }
std::string TSettingsPage::GetBody() const { return LoadTextRes("settingshtml"); }

}  // namespace temberlo
