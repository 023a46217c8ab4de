// The contract every presentation-application backend keeps: a value-parameterised suite that opens
// decks the tests write themselves, steps through their shows and exports slides. A backend runs it
// with one line in its own test file:
//
//   INSTANTIATE_TEST_SUITE_P(Mine, PresenterContract, ::testing::ValuesIn(ContractCases(backend)),
//                            ContractCaseName);
//
// where `backend` names the backend and makes its factory. Link the target temberlo_presenter_contract
// (tests that only need decks link temberlo_presenter_decks).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "presenter/presentation_app.h"

namespace temberlo::presenter::contract {

struct ContractBackend {
  std::string name;  // letters and digits only: it becomes part of the test names
  std::function<std::unique_ptr<PresentationAppFactory>()> make_factory;
};

enum class DeckFormat { kPptx, kOdp };

struct ContractCase {
  ContractBackend backend;
  DeckFormat format;
};
void PrintTo(const ContractCase& contract_case, std::ostream* out);

// The cases of one backend: every deck format.
std::vector<ContractCase> ContractCases(const ContractBackend& backend);
std::string ContractCaseName(const ::testing::TestParamInfo<ContractCase>& info);

// Where a show stands.
struct ShowState {
  int slide = 0;
  int click = 0;
  int clicks = 0;
  bool operator==(const ShowState&) const = default;
};
void PrintTo(const ShowState& state, std::ostream* out);

class PresenterContract : public ::testing::TestWithParam<ContractCase> {
 protected:
  void SetUp() override;
  void TearDown() override;

  // ".pptx" or ".odp".
  std::string Extension() const;
  // A scratch folder of this test; removed afterwards.
  const std::filesystem::path& Folder() const { return folder_; }
  // The contract deck (decks::ContractSlides) as "talk" + Extension() in Folder().
  const std::filesystem::path& DeckPath() const { return deck_path_; }

  // Creates the application, opens `path` as the service does, runs its show and takes its view.
  void StartShow(const std::filesystem::path& path);
  ShowState State();

  std::unique_ptr<PresentationAppFactory> factory_;
  std::unique_ptr<PresentationApp> app_;
  std::unique_ptr<SlideShowView> view_;

 private:
  std::filesystem::path folder_;
  std::filesystem::path deck_path_;
};

}  // namespace temberlo::presenter::contract
