// One show from start to stop through the service with the built-in stand-in application and a real
// presentation package.
#include <gtest/gtest.h>

#include <filesystem>

#include "deck_builder.h"
#include "presenter/simulated/simulated_app.h"
#include "service_testing/service_harness.h"

namespace temberlo {
namespace {

using temberlo::test_support::ReadFile;
using temberlo::test_support::ServiceHarness;
using temberlo::test_support::WriteFile;

// Uses the simulated application factory and a three-slide package from the deck builder.
TEST(SimulatedShow, StartStepExportAndStop) {
  const auto presenters = presenter::CreateSimulatedAppFactory();
  ServiceHarness h(presenters.get());
  std::filesystem::create_directories(h.UserFolder("Alice"));
  presenter::decks::WritePptx(h.UserFolder("Alice") / "deck.pptx", presenter::decks::ContractSlides());
  WriteFile(h.UserFolder("Alice") / "notes.txt", "not a presentation");
  auto alice = ServiceHarness::RequestAs("Alice");
  auto bob = ServiceHarness::RequestAs("Bob");
  auto root = ServiceHarness::RequestAs("Root", true);

  // A file that is not a presentation is refused, with an answer that names the file.
  const std::string refused = h.Call(alice, [](TpptServObj& s) { return s.StartPresent("notes.txt"); });
  EXPECT_NE(refused, "Ok");
  EXPECT_NE(refused.find("notes.txt"), std::string::npos) << refused;

  ASSERT_EQ(h.Call(alice, [](TpptServObj& s) { return s.StartPresent("deck.pptx"); }), "Ok");
  // Bob, who does not own the show, can still read its status.
  TPresRecord status = h.Call(bob, [](TpptServObj& s) { return s.GetCurrPresRecEx(); });
  EXPECT_EQ(status.PresName, "deck.pptx");
  EXPECT_EQ(status.CurrUser, "Alice");
  EXPECT_EQ(status.SlideCount, 3);
  EXPECT_EQ(status.CurrSlide, 1);

  // One Next from slide 1 lands on slide 2 at click 0; that slide has two clicks.
  status = h.Call(alice, [](TpptServObj& s) { return s.Next(); });
  EXPECT_EQ(status.CurrSlide, 2);
  EXPECT_EQ(status.CurrClick, 0);
  EXPECT_EQ(status.ClickCount, 2);
  // Bob's Next leaves the slide unchanged.
  EXPECT_EQ(h.Call(bob, [](TpptServObj& s) { return s.Next(); }).CurrSlide, 2);

  ASSERT_EQ(h.Call(alice, [](TpptServObj& s) { return s.MakeImg(2); }), "Ok");
  const std::string image = h.service.SlideImagePath("deck.pptx", "2");
  ASSERT_FALSE(image.empty());
  // The exported file begins with the PNG signature, so it is a real image.
  EXPECT_EQ(ReadFile(image).substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(h.Call(bob, [](TpptServObj& s) { return s.MakeImg(3); }), "not Ok");
  // Slide 4 is past the three slides, so the application's error reaches the caller.
  EXPECT_THROW(h.Call(alice, [](TpptServObj& s) { return s.MakeImg(4); }), std::runtime_error);

  EXPECT_EQ(h.Call(bob, [](TpptServObj& s) { return s.StopPresent(); }), "not Ok");
  // Bob may not stop the show but Root, an administrator, may. After the stop the status reads
  // "none" again.
  EXPECT_EQ(h.Call(root, [](TpptServObj& s) { return s.StopPresent(); }), "Ok");
  EXPECT_EQ(h.Call(alice, [](TpptServObj& s) { return s.GetCurrPresRecEx(); }).PresName, "none");
}

}  // namespace
}  // namespace temberlo
