// The LibreOffice Impress backend: the presentation application's interface over one office that the
// factory starts on the server's display and owns. Application objects made by the factory share that
// office, as references into one running application do. All calls must come from one thread (the
// first that uses the factory's office); another thread gets std::logic_error.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "presenter/impress/impress_options.h"
#include "presenter/presentation_app.h"

namespace temberlo::presenter::impress {

class DrivenOffice;

// The options of an installed office: its soffice, and the profile below `work_folder` (a private
// temporary folder, removed at the end, when empty).
ImpressOptions DefaultImpressOptions(const std::filesystem::path& work_folder = {});

class ImpressAppFactory final : public PresentationAppFactory {
 public:
  explicit ImpressAppFactory(ImpressOptions options);
  ~ImpressAppFactory() override;  // ends the office
  ImpressAppFactory(const ImpressAppFactory&) = delete;
  ImpressAppFactory& operator=(const ImpressAppFactory&) = delete;

  // Makes sure the office runs (starting or restarting it) and answers an application object.
  std::unique_ptr<PresentationApp> Create() override;
  std::string BackendName() const override { return "impress"; }

  // The office's launcher process (its group holds the office), 0 when none runs.
  int OfficeProcessId() const;

 private:
  std::filesystem::path temporary_folder_;  // made by us and removed at the end; empty otherwise
  std::shared_ptr<DrivenOffice> office_;
};

}  // namespace temberlo::presenter::impress
