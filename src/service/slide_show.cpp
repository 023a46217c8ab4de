// Slide show control: starting, stepping and stopping a show in the presentation application, and
// reading its status. All of it runs on the main thread under the request lock.
#include <charconv>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "base/utf8_path.h"
#include "platform/folder_entries.h"
#include "presenter/presentation_app.h"
#include "service/file_name.h"
#include "service/ppt_serv_obj.h"
#include "service/session_value.h"

namespace temberlo {

namespace {

constexpr char kOk[] = "Ok";
constexpr char kNotOk[] = "not Ok";

// The application's version text as a number with '.' as the decimal separator; 0 when it is not one.
double VersionNumber(const std::string& text) {
  std::string_view rest = text;
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
  if (error != std::errc() || end != rest.data() + rest.size()) return 0;
  return value;
}

// The entry of `folder` named `name` without regard to letter case, or `name` itself when there is none.
std::string ResolveName(const std::string& folder, const std::string& name) {
  return platform::FindNameIgnoringCase(folder, name).value_or(name);
}

}  // namespace

std::string TpptServObj::StartPresent(const std::string& pfile) {
  const std::optional<FileName> name = FileName::Make(pfile);
  const std::string user = SessionValue(Current(), "UserName");
  if (!name || user.empty()) return kNotOk;
  try {
    const std::string folder = UserFolder(user);
    if (options_.Presenters == nullptr) throw std::runtime_error("No presentation application is configured");
    std::unique_ptr<presenter::PresentationApp> app;
    try {
      app = options_.Presenters->Create();
    } catch (const std::exception& error) {
      throw std::runtime_error(std::string(error.what()) + ", ProgID: \"" +
                               options_.Presenters->BackendName() + "\"");
    }
    // A view stays usable after the application object it came from is released (the objects are
    // references into one running application), so CV and cPpath keep the previous show until the
    // new one runs.
    PPApp = std::move(app);
    {
      std::lock_guard guard(owner_guard_);
      OwningUser = user;
    }

    std::filesystem::create_directories(PathFromUtf8(folder));
    const FileName file = FileName::Make(ResolveName(folder, name->str())).value_or(*name);
    const std::string full_path = folder + file.str();
    const std::string image_folder = folder + ResolveName(folder, file.ImageFolderName());
    std::filesystem::create_directories(PathFromUtf8(image_folder));

    PPApp->SetVisible(true);
    PPApp->OpenPresentation(full_path, false, false, true);
    PPApp->ActivePresentation()->RunSlideShow();
    CV = PPApp->ActivePresentation()->SlideShowWindowView();
    cPpath = full_path;
    return kOk;
  } catch (const std::exception& error) {
    return error.what();
  }
}

std::string TpptServObj::StopPresent() {
  if (!PPApp) return kNotOk;
  if (SessionValue(Current(), "UserName") != OwningUser && !CallerIsAdmin()) return kNotOk;
  CV.reset();
  cPpath.clear();
  PPApp->Quit();
  PPApp.reset();
  return kOk;
}

namespace {

presenter::SlideShowView& RunningView(const std::unique_ptr<presenter::SlideShowView>& view) {
  if (!view) throw std::runtime_error("No slide show is running");
  return *view;
}

}  // namespace

TPresRecord TpptServObj::Next() {
  if (PPApp && SessionValue(Current(), "UserName") == OwningUser) RunningView(CV).Next();
  return GetCurrPresRec();
}

TPresRecord TpptServObj::GoSlide(std::int32_t Idx) {
  if (PPApp && SessionValue(Current(), "UserName") == OwningUser) RunningView(CV).GotoSlide(Idx);
  return GetCurrPresRec();
}

TPresRecord TpptServObj::SkipAnimation() {
  if (PPApp && SessionValue(Current(), "UserName") == OwningUser) RunningView(CV).GotoClick(-2);
  return GetCurrPresRec();
}

TPresRecord TpptServObj::GetCurrPresRec() {
  TPresRecord status;
  if (!PPApp) return status;
  status.PresName = PPApp->ActivePresentation()->Name();
  status.SlideCount = PPApp->ActivePresentation()->SlidesCount();
  status.CurrSlide = PPApp->ActivePresentation()->SlideShowWindowView()->SlideNumber();
  if (VersionNumber(PPApp->Version()) >= 12) {
    status.CurrClick = PPApp->ActivePresentation()->SlideShowWindowView()->GetClickIndex();
    status.ClickCount = PPApp->ActivePresentation()->SlideShowWindowView()->GetClickCount();
  }
  return status;
}

TPresRecord TpptServObj::GetCurrPresRecEx() {
  TPresRecord status = GetCurrPresRec();
  if (status.PresName != "none") status.CurrUser = OwningUser;
  return status;
}

}  // namespace temberlo
