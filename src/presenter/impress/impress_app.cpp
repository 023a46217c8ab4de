// The application, presentation and view objects of the Impress backend, its factory, and the seam
// functions the program's backend choice calls.
#include "presenter/impress/impress_app.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "presenter/impress/show_control.h"
#include "presenter/impress_backend.h"

namespace temberlo::presenter {
namespace impress {
namespace {

const std::filesystem::path kProgramFolder = TEMBERLO_LO_PROGRAM_DIR;

}  // namespace

// The office with the one thread allowed to drive it: the first that does.
class DrivenOffice {
 public:
  explicit DrivenOffice(ImpressOptions options) : control_(std::move(options)) {}

  ShowControl& Use() {
    std::lock_guard guard(lock_);
    if (!owner_) owner_ = std::this_thread::get_id();
    if (*owner_ != std::this_thread::get_id()) {
      throw std::logic_error("LibreOffice Impress is driven from one thread only");
    }
    return control_;
  }
  int ProcessId() const { return control_.ProcessId(); }

 private:
  std::mutex lock_;  // guards owner_
  std::optional<std::thread::id> owner_;
  ShowControl control_;
};

namespace {

class ImpressView final : public SlideShowView {
 public:
  ImpressView(std::shared_ptr<DrivenOffice> office, std::uint64_t show)
      : office_(std::move(office)), show_(show) {}

  void Next() override { office_->Use().Next(show_); }
  void GotoSlide(int index) override { office_->Use().GotoSlide(show_, index); }
  void GotoClick(int index) override {
    if (index != -2) {
      throw std::runtime_error("LibreOffice Impress can go to click -2 (the whole slide) only, not " +
                               std::to_string(index));
    }
    office_->Use().ShowWholeSlide(show_);
  }
  int SlideNumber() override { return office_->Use().SlideNumber(show_); }
  int GetClickIndex() override { return office_->Use().ClickIndex(show_); }
  int GetClickCount() override { return office_->Use().ClickCount(show_); }

 private:
  std::shared_ptr<DrivenOffice> office_;
  const std::uint64_t show_;
};

class ImpressPresentation final : public Presentation {
 public:
  ImpressPresentation(std::shared_ptr<DrivenOffice> office, std::uint64_t document)
      : office_(std::move(office)), document_(document) {}

  std::string Name() override { return office_->Use().Name(document_); }
  int SlidesCount() override { return office_->Use().SlidesCount(document_); }
  void ExportSlide(int index, const std::string& path, const std::string& filter) override {
    office_->Use().Export(document_, index, path, filter);
  }
  void RunSlideShow() override { office_->Use().Run(document_); }
  std::unique_ptr<SlideShowView> SlideShowWindowView() override {
    return std::make_unique<ImpressView>(office_, office_->Use().ActiveShow(document_));
  }

 private:
  std::shared_ptr<DrivenOffice> office_;
  const std::uint64_t document_;
};

class ImpressApp final : public PresentationApp {
 public:
  ImpressApp(std::shared_ptr<DrivenOffice> office, std::uint64_t epoch)
      : office_(std::move(office)), epoch_(epoch) {}

  // The office's windows are always visible: a show cannot run hidden.
  void SetVisible(bool) override { office_->Use().CheckOffice(epoch_); }
  void OpenPresentation(const std::string& path, bool, bool, bool) override {
    // Always read-only, whatever the caller asks: the station never changes a user's file.
    office_->Use().Open(epoch_, path);
  }
  std::unique_ptr<Presentation> ActivePresentation() override {
    return std::make_unique<ImpressPresentation>(office_, office_->Use().ActiveDocument(epoch_));
  }
  // The level of the object model this backend offers (click index and count included), not the
  // office's own version number.
  std::string Version() override {
    office_->Use().CheckOffice(epoch_);
    return "16.0";
  }
  void Quit() override { office_->Use().Quit(); }

 private:
  std::shared_ptr<DrivenOffice> office_;
  const std::uint64_t epoch_;
};

}  // namespace

ImpressOptions DefaultImpressOptions(const std::filesystem::path& work_folder) {
  ImpressOptions options;
  options.program = kProgramFolder / "soffice";
  options.work_folder = work_folder;
  return options;
}

ImpressAppFactory::ImpressAppFactory(ImpressOptions options) {
  if (options.work_folder.empty()) {
    // A fresh private folder: nobody else can have prepared it.
    std::string pattern = (std::filesystem::temp_directory_path() / "temberlo-office-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("Cannot make a folder for LibreOffice's profile in " +
                               std::filesystem::temp_directory_path().string());
    }
    temporary_folder_ = pattern;
    options.work_folder = temporary_folder_;
  }
  office_ = std::make_shared<DrivenOffice>(std::move(options));
}

ImpressAppFactory::~ImpressAppFactory() {
  office_.reset();
  if (!temporary_folder_.empty()) {
    std::error_code ignored;  // a leftover temporary folder is harmless
    std::filesystem::remove_all(temporary_folder_, ignored);
  }
}

std::unique_ptr<PresentationApp> ImpressAppFactory::Create() {
  const std::uint64_t epoch = office_->Use().Start();
  return std::make_unique<ImpressApp>(office_, epoch);
}

int ImpressAppFactory::OfficeProcessId() const { return office_->ProcessId(); }

}  // namespace impress

bool ImpressBackendBuilt() { return true; }

bool ImpressInstalled() {
  return std::filesystem::exists(impress::kProgramFolder / "soffice") &&
         std::filesystem::exists(impress::kProgramFolder / "libslideshowlo.so");
}

std::unique_ptr<PresentationAppFactory> CreateImpressAppFactory() {
  return std::make_unique<impress::ImpressAppFactory>(impress::DefaultImpressOptions());
}

}  // namespace temberlo::presenter
