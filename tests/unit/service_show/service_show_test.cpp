// The slide show operations and the slide images, against a scripted presentation application.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "presenter/presentation_app.h"
#include "service_show/fake_presenter.h"
#include "service_testing/service_harness.h"

namespace temberlo {
namespace {

using temberlo::test_support::FakePresenters;
using temberlo::test_support::ServiceHarness;
using temberlo::test_support::SetFileTime;
using temberlo::test_support::WriteFile;
namespace fs = std::filesystem;

// A service with Alice's talk.pptx in her folder.
struct ShowFixture {
  // Only Alice's file exists, so tests that start as Bob must write his file first.
  ShowFixture() { WriteFile(h.UserFolder("Alice") / "talk.pptx"); }

  std::string Start(RequestInfo& caller, const std::string& file) {
    return h.Call(caller, [&](TpptServObj& s) { return s.StartPresent(file); });
  }
  TPresRecord Status(RequestInfo& caller) {
    return h.Call(caller, [](TpptServObj& s) { return s.GetCurrPresRecEx(); });
  }

  // This is declared before h so that it is built first and destroyed last, because the harness
  // keeps a pointer to it.
  FakePresenters presenters;
  ServiceHarness h{&presenters};
  RequestInfo alice = ServiceHarness::RequestAs("Alice");
  RequestInfo bob = ServiceHarness::RequestAs("Bob");
};

// CurrSlide -1 marks "no show" and keeps this answer apart from a show on slide 1.
void ExpectNoShow(const TPresRecord& r) {
  EXPECT_EQ(r.PresName, "none");
  EXPECT_EQ(r.CurrUser, "");
  EXPECT_EQ(r.SlideCount, 0);
  EXPECT_EQ(r.CurrSlide, -1);
  EXPECT_EQ(r.CurrClick, 0);
  EXPECT_EQ(r.ClickCount, 0);
}

TEST(SlideShow, WithoutAShowEverythingAnswersTheEmptyStatus) {
  ShowFixture f;
  // Includes the stepping operations: without a show they also answer the empty record instead of
  // failing.
  const std::function<TPresRecord(TpptServObj&)> status_ops[] = {
      [](TpptServObj& s) { return s.GetCurrPresRec(); }, [](TpptServObj& s) { return s.GetCurrPresRecEx(); },
      [](TpptServObj& s) { return s.Next(); },           [](TpptServObj& s) { return s.GoSlide(2); },
      [](TpptServObj& s) { return s.SkipAnimation(); },
  };
  for (const auto& op : status_ops) ExpectNoShow(f.h.Call(f.alice, op));
  EXPECT_EQ(f.h.Call(f.alice, [](TpptServObj& s) { return s.StopPresent(); }), "not Ok");
  EXPECT_EQ(f.h.Call(f.alice, [](TpptServObj& s) { return s.MakeImg(1); }), "not Ok");
  // No operation without a show creates the application.
  EXPECT_EQ(f.presenters.creates, 0);
}

// The lowercase "alice" row shows that ownership matches the name exactly. Root, an administrator,
// may stop the show but may not step it or export.
TEST(SlideShow, OnlyTheExactOwnerStepsAndOwnerOrAdministratorStops) {
  const struct {
    const char* user;
    bool admin;
    bool steps;
    const char* stop;
  } callers[] = {
      {.user = "Alice", .admin = false, .steps = true, .stop = "Ok"},
      {.user = "alice", .admin = false, .steps = false, .stop = "not Ok"},
      {.user = "Bob", .admin = false, .steps = false, .stop = "not Ok"},
      {.user = "Root", .admin = true, .steps = false, .stop = "Ok"},
  };
  for (const auto& c : callers) {
    ShowFixture f;
    ASSERT_EQ(f.Start(f.alice, "talk.pptx"), "Ok");
    // Each row gets a new fixture, so every caller meets a show that was just started at slide 1,
    // click 0.
    auto caller = ServiceHarness::RequestAs(c.user, c.admin);
    const TPresRecord next = f.h.Call(caller, [](TpptServObj& s) { return s.Next(); });
    EXPECT_EQ(next.CurrClick, c.steps ? 1 : 0) << c.user;
    EXPECT_EQ(next.PresName, "talk.pptx");
    // Answers to stepping calls leave CurrUser empty, while the status query below names the
    // owner.
    EXPECT_EQ(next.CurrUser, "");
    const TPresRecord jumped = f.h.Call(caller, [](TpptServObj& s) { return s.GoSlide(3); });
    EXPECT_EQ(jumped.CurrSlide, c.steps ? 3 : 1) << c.user;
    const TPresRecord skipped = f.h.Call(caller, [](TpptServObj& s) { return s.SkipAnimation(); });
    // The owner's SkipAnimation jumps to the last click, which is 2 with the fake's default
    // clicks_per_slide.
    EXPECT_EQ(skipped.CurrClick, c.steps ? 2 : 0) << c.user;
    EXPECT_EQ(skipped.SlideCount, 5);
    EXPECT_EQ(skipped.ClickCount, 2);
    EXPECT_EQ(f.h.Call(caller, [](TpptServObj& s) { return s.MakeImg(1); }), c.steps ? "Ok" : "not Ok")
        << c.user;

    EXPECT_EQ(f.h.Call(caller, [](TpptServObj& s) { return s.StopPresent(); }), std::string(c.stop))
        << c.user;
    const bool stopped = std::string(c.stop) == "Ok";
    // A successful stop quits the application. OwningUser stays "Alice" whether the stop succeeded
    // or not.
    EXPECT_EQ(f.presenters.state->quit, stopped);
    EXPECT_EQ(f.h.service.OwningUser, "Alice");
    const TPresRecord after = f.Status(f.alice);
    EXPECT_EQ(after.PresName, stopped ? "none" : "talk.pptx");
    EXPECT_EQ(after.CurrUser, stopped ? "" : "Alice");
  }
}

TEST(SlideShow, AnotherStartMakesTheCallerTheOwner) {
  ShowFixture f;
  WriteFile(f.h.UserFolder("Bob") / "other.pptx");
  ASSERT_EQ(f.Start(f.alice, "talk.pptx"), "Ok");
  ASSERT_EQ(f.Start(f.bob, "other.pptx"), "Ok");
  // Once Bob has started his show, Alice's Next leaves the click at 0 and Bob's steps it to 1.
  EXPECT_EQ(f.h.Call(f.alice, [](TpptServObj& s) { return s.Next(); }).CurrClick, 0);
  const TPresRecord status = f.Status(f.alice);
  EXPECT_EQ(status.PresName, "other.pptx");
  EXPECT_EQ(status.CurrUser, "Bob");
  EXPECT_EQ(f.h.Call(f.bob, [](TpptServObj& s) { return s.Next(); }).CurrClick, 1);
  EXPECT_EQ(f.h.service.cPpath, (f.h.UserFolder("Bob") / "other.pptx").string());
}

TEST(SlideShow, StartRefusesNamesThatAreNotPlainFileNames) {
  // Covers empty and dot names, both kinds of separator, a drive prefix and a control character.
  for (const char* name : {"", ".", "..", "../Alice/talk.pptx", "..\\talk.pptx", "sub/talk.pptx",
                           "c:talk.pptx", "talk\n.pptx"}) {
    ShowFixture f;
    EXPECT_EQ(f.Start(f.bob, name), "not Ok") << name;
    // Each name is refused before the application is created and before ownership changes.
    EXPECT_EQ(f.presenters.creates, 0);
    EXPECT_EQ(f.h.service.OwningUser, "");
  }
}

TEST(SlideShow, StartCreatesTheImageFolderAndFindsTheFileInAnyLetterCase) {
  ShowFixture f;
  WriteFile(f.h.UserFolder("Alice") / "Talk.Final.pptx");
  // The lookup ignores letter case. The image folder, cPpath and PresName all use the name as it
  // is on disk, and the dots become underscores: Talk.Final.pptx gives Talk_Final_pptx.slides.
  EXPECT_EQ(f.Start(f.alice, "TALK.FINAL.PPTX"), "Ok");
  EXPECT_TRUE(fs::is_directory(f.h.UserFolder("Alice") / "Talk_Final_pptx.slides"));
  EXPECT_EQ(f.h.service.cPpath, (f.h.UserFolder("Alice") / "Talk.Final.pptx").string());
  EXPECT_EQ(f.Status(f.alice).PresName, "Talk.Final.pptx");
}

TEST(SlideShow, FailedStartsAnswerTheirText) {
  ShowFixture f;
  f.presenters.fail_create = true;
  // The answer to a failed creation carries the backend name that BackendName returns.
  EXPECT_EQ(f.Start(f.alice, "talk.pptx"), "Class not registered, ProgID: \"fake\"");
  EXPECT_EQ(f.h.service.PPApp, nullptr);
  EXPECT_EQ(f.h.service.OwningUser, "");

  // A file that cannot be opened: the caller owns the application, the previous show goes on.
  f.presenters.fail_create = false;
  ASSERT_EQ(f.Start(f.alice, "talk.pptx"), "Ok");
  const std::string missing = (f.h.UserFolder("Bob") / "missing.pptx").string();
  // Here the application is created but the open fails. Bob still becomes the owner, while cPpath
  // and the running show stay Alice's, so Bob's Next steps Alice's show.
  EXPECT_EQ(f.Start(f.bob, "missing.pptx"), "Cannot open " + missing);
  EXPECT_EQ(f.h.service.OwningUser, "Bob");
  EXPECT_EQ(f.h.service.cPpath, (f.h.UserFolder("Alice") / "talk.pptx").string());
  EXPECT_EQ(f.h.Call(f.bob, [](TpptServObj& s) { return s.Next(); }).CurrClick, 1);
  // Alice's slides are not exported into Bob's folder.
  EXPECT_EQ(f.h.Call(f.bob, [](TpptServObj& s) { return s.MakeImg(1); }), "not Ok");
  // Nothing was exported, because MakeImg refused.
  EXPECT_TRUE(f.presenters.exports.empty());
}

TEST(SlideShow, ClicksAreReadOnlyFromVersion12) {
  const struct {
    const char* version;
    int clicks;
  } cases[] = {{"16.0", 2}, {"12", 2}, {" 12.0 ", 2}, {"11.0", 0}, {"12,0", 0}, {"", 0}, {"abc", 0}};
  for (const auto& c : cases) {
    ShowFixture f;
    f.presenters.version = c.version;
    ASSERT_EQ(f.Start(f.alice, "talk.pptx"), "Ok");
    const TPresRecord status = f.h.Call(f.alice, [](TpptServObj& s) { return s.SkipAnimation(); });
    EXPECT_EQ(status.ClickCount, c.clicks) << c.version;
    EXPECT_EQ(status.CurrClick, c.clicks) << c.version;
    EXPECT_EQ(status.SlideCount, 5);
    EXPECT_EQ(status.CurrSlide, 1);
  }
}

TEST(SlideShow, FailuresOfTheApplicationFailTheOperation) {
  ShowFixture f;
  ASSERT_EQ(f.Start(f.alice, "talk.pptx"), "Ok");
  // Errors from the application reach the test through Call: slide 6 is past the 5 slides, and
  // slide 0 is below 1.
  EXPECT_THROW(f.h.Call(f.alice, [](TpptServObj& s) { return s.GoSlide(6); }), std::runtime_error);
  EXPECT_THROW(f.h.Call(f.alice, [](TpptServObj& s) { return s.MakeImg(0); }), std::runtime_error);

  f.presenters.fail_quit = true;
  // The failed Quit throws out of StopPresent, yet CV and cPpath are already cleared while PPApp
  // is kept, and the next Next throws.
  EXPECT_THROW(f.h.Call(f.alice, [](TpptServObj& s) { return s.StopPresent(); }), std::runtime_error);
  EXPECT_NE(f.h.service.PPApp, nullptr);
  EXPECT_EQ(f.h.service.CV, nullptr);
  EXPECT_EQ(f.h.service.cPpath, "");
  EXPECT_THROW(f.h.Call(f.alice, [](TpptServObj& s) { return s.Next(); }), std::runtime_error);

  // A show ended on the station itself: the status fails until the next start or stop.
  f.presenters.fail_quit = false;
  ASSERT_EQ(f.Start(f.alice, "talk.pptx"), "Ok");
  // Setting the flag directly imitates the show being closed on the station, so the status call
  // throws through CheckAlive. The following Start succeeds because Create builds a new state once
  // quit is set.
  f.presenters.state->quit = true;
  EXPECT_THROW(f.h.Call(f.bob, [](TpptServObj& s) { return s.GetCurrPresRec(); }), std::runtime_error);
  ASSERT_EQ(f.Start(f.alice, "talk.pptx"), "Ok");
  EXPECT_EQ(f.Status(f.bob).CurrSlide, 1);
}

// The owner exports only when the image is missing or older than the presentation. A non-owner
// never exports, and gets "Ok" only when a current image already exists.
TEST(MakeImg, ExportsOnlyWhenTheImageIsMissingOrOlderThanThePresentation) {
  // A fixed time in seconds for the presentation; the image times are set as offsets from it.
  constexpr std::int64_t kFileTime = 1700000000;
  const struct {
    const char* image;  // "none", "older", "same" (same two-second step), "newer"
    bool owner;
    const char* answer;
    bool exported;
  } cases[] = {
      {.image = "none", .owner = true, .answer = "Ok", .exported = true},
      {.image = "older", .owner = true, .answer = "Ok", .exported = true},
      {.image = "same", .owner = true, .answer = "Ok", .exported = false},
      {.image = "newer", .owner = true, .answer = "Ok", .exported = false},
      {.image = "none", .owner = false, .answer = "not Ok", .exported = false},
      {.image = "older", .owner = false, .answer = "not Ok", .exported = false},
      {.image = "newer", .owner = false, .answer = "Ok", .exported = false},
  };
  for (const auto& c : cases) {
    ShowFixture f;
    ASSERT_EQ(f.Start(f.alice, "talk.pptx"), "Ok");
    const fs::path file = f.h.UserFolder("Alice") / "talk.pptx";
    const fs::path image = f.h.UserFolder("Alice") / "talk_pptx.slides" / "slide3.png";
    SetFileTime(file, kFileTime);
    const std::string image_kind = c.image;
    if (image_kind != "none") {
      WriteFile(image, "old image");
      // The older image is 10 s before the presentation, the same-step image 1 s after it, and the
      // newer image 10 s after it.
      const std::int64_t offsets[] = {image_kind == "older" ? -10 : image_kind == "same" ? 1 : 10};
      SetFileTime(image, kFileTime + offsets[0]);
    }
    auto caller = c.owner ? f.alice : f.bob;
    EXPECT_EQ(f.h.Call(caller, [](TpptServObj& s) { return s.MakeImg(3); }), std::string(c.answer))
        << c.image;
    // Every ExportSlide call adds one entry to exports, so its size shows whether MakeImg
    // exported.
    EXPECT_EQ(f.presenters.exports.size(), c.exported ? 1u : 0u) << c.image << c.owner;
    if (c.exported) {
      EXPECT_EQ(f.presenters.exports[0], image.string());
    }
  }
}

TEST(MakeImg, ExportedImagesAreFoundByTheSlideEndpoint) {
  ShowFixture f;
  ASSERT_EQ(f.Start(f.alice, "talk.pptx"), "Ok");
  // Before an export, the endpoint answers an empty path.
  EXPECT_EQ(f.h.service.SlideImagePath("talk.pptx", "2"), "");
  ASSERT_EQ(f.h.Call(f.alice, [](TpptServObj& s) { return s.MakeImg(2); }), "Ok");
  EXPECT_EQ(f.h.service.SlideImagePath("talk.pptx", "2"),
            (f.h.UserFolder("Alice") / "talk_pptx.slides" / "slide2.png").string());
  EXPECT_EQ(f.h.Call(f.alice, [](TpptServObj& s) { return s.MakeImg(2); }), "Ok");
  // The second MakeImg(2) finds a current image, so there is still only one export.
  EXPECT_EQ(f.presenters.exports.size(), 1u);
}

}  // namespace
}  // namespace temberlo
