// The presentation-application contract, kept by LibreOffice Impress.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "impress_test_support.h"
#include "presenter_contract.h"

namespace temberlo::presenter::impress::testing {

// The folder is a function-local static, built once from the test temp folder and this process id,
// so every call returns options with the same work folder, which the environment's TearDown relies
// on to remove it.
ImpressOptions TestOptions() {
  static const std::filesystem::path folder =
      std::filesystem::path(::testing::TempDir()) / ("temberlo-impress-" + std::to_string(getpid()));
  return DefaultImpressOptions(folder);
}

std::unique_ptr<ImpressAppFactory> MakeTestFactory(ImpressOptions options) {
  return std::make_unique<ImpressAppFactory>(std::move(options));
}

// Lists the processes whose parent is this test process, read from /proc; a started but unreaped
// office still shows up here.
std::vector<pid_t> ChildProcesses() {
  std::vector<pid_t> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // The command name in parentheses may itself hold blanks or ')', so fields are taken after the
    // last ')'. For "77 (soffice.bin) S 42 …", close + 2 starts at "S 42", giving state S and
    // parent 42.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(line.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    if (fields >> state >> parent && parent == getpid()) children.push_back(std::stoi(name));
  }
  return children;
}

namespace {

using contract::ContractBackend;
using contract::ContractCaseName;
using contract::ContractCases;
using contract::PresenterContract;

// After all tests: every office the tests started has been ended and reaped; the shared profile goes.
class NoOfficeLeftBehind : public ::testing::Environment {
 public:
  void TearDown() override {
    EXPECT_EQ(ChildProcesses(), std::vector<pid_t>());
    std::error_code ignored;  // a leftover scratch folder is harmless
    std::filesystem::remove_all(TestOptions().work_folder, ignored);
  }
};
// Registering during static initialisation makes gtest run this TearDown once, after every test.
const auto* const kNoOfficeLeftBehind = ::testing::AddGlobalTestEnvironment(new NoOfficeLeftBehind);

const ContractBackend kImpress{.name = "Impress", .make_factory = [] { return MakeTestFactory(); }};

INSTANTIATE_TEST_SUITE_P(Impress, PresenterContract, ::testing::ValuesIn(ContractCases(kImpress)),
                         ContractCaseName);

}  // namespace
}  // namespace temberlo::presenter::impress::testing
