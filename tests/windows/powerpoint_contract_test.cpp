// The powerpoint backend against the COM stand-in (powerpoint_standin, registered as
// "PowerPoint.Application" in the test's wine prefix): the presenter contract through the real COM
// path, and the texts of failures.
#include <gtest/gtest.h>
#include <objbase.h>

#include "presenter/powerpoint/dispatch.h"
#include "presenter/powerpoint_backend.h"
#include "presenter_contract.h"

namespace temberlo::presenter {
namespace {

using contract::ContractBackend;
using contract::ContractCaseName;
using contract::ContractCases;
using contract::PresenterContract;

INSTANTIATE_TEST_SUITE_P(PowerPoint, PresenterContract,
                         ::testing::ValuesIn(ContractCases(ContractBackend{"PowerPoint",
                                                                           CreatePowerPointAppFactory})),
                         ContractCaseName);

TEST(PowerPointBackend, IsFoundWhereTheApplicationIsRegistered) {
  EXPECT_TRUE(PowerPointBackendBuilt());
  EXPECT_TRUE(PowerPointInstalled());
  // The service follows a failed creation's message with ", ProgID: " and this name in quotes.
  EXPECT_EQ(CreatePowerPointAppFactory()->BackendName(), "PowerPoint.Application");
}

TEST(PowerPointBackend, ACreationFailureCarriesTheSystemsReason) {
  try {
    powerpoint::DispatchObject::Create(L"Temberlo.NoSuchApplication");
    FAIL() << "created";
  } catch (const std::runtime_error& failure) {
    EXPECT_STREQ(failure.what(), "Invalid class string");
  }
}

TEST(PowerPointBackend, TheApplicationsOwnMessageComesBack) {
  auto app = CreatePowerPointAppFactory()->Create();
  try {
    app->OpenPresentation("C:\\no such folder\\talk.pptx", false, false, true);
    FAIL() << "opened";
  } catch (const std::runtime_error& failure) {
    // The stand-in's text, carried across the process boundary.
    EXPECT_NE(std::string(failure.what()).find("talk.pptx"), std::string::npos) << failure.what();
  }
  app->Quit();
}

TEST(PowerPointBackend, CodesWithoutASystemTextGetOurs) {
  EXPECT_EQ(powerpoint::ComErrorText(static_cast<HRESULT>(0x80020006)), "Unknown name.");
  EXPECT_EQ(powerpoint::ComErrorText(static_cast<HRESULT>(0x80020005)), "Type mismatch.");
  EXPECT_EQ(powerpoint::ComErrorText(static_cast<HRESULT>(0x8004FFFF)).substr(0, 17), "Automation error ");
}

}  // namespace
}  // namespace temberlo::presenter

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The backend is driven from a single-threaded apartment, as the program's main thread is.
  if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  const int result = RUN_ALL_TESTS();
  ::CoUninitialize();
  return result;
}
