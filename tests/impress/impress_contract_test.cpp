// The presentation-application contract, kept by LibreOffice Impress.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "impress_test_support.h"
#include "presenter_contract.h"

namespace temberlo::presenter::impress::testing {

ImpressOptions TestOptions() {
  static const std::filesystem::path folder =
      std::filesystem::path(::testing::TempDir()) / ("temberlo-impress-" + std::to_string(getpid()));
  return DefaultImpressOptions(folder);
}

std::unique_ptr<ImpressAppFactory> MakeTestFactory(ImpressOptions options) {
  return std::make_unique<ImpressAppFactory>(std::move(options));
}

namespace {

using contract::ContractBackend;
using contract::ContractCaseName;
using contract::ContractCases;
using contract::PresenterContract;

const ContractBackend kImpress{.name = "Impress", .make_factory = [] { return MakeTestFactory(); }};

INSTANTIATE_TEST_SUITE_P(Impress, PresenterContract, ::testing::ValuesIn(ContractCases(kImpress)),
                         ContractCaseName);

}  // namespace
}  // namespace temberlo::presenter::impress::testing
