/*
 * Checks the dispatcher that turns a request's form fields into a call of a bound operation. It
 * covers name lookup in any case, conversion of fields to typed arguments, JSON answers,
 * authentication, the request lock around each call, and handing marked operations to the
 * main-thread queue. The fake service logs each call and adds WITHOUT LOCK when the lock hook has
 * not run, and the fixture's hooks log lock and unlock. Each expected log therefore shows both the
 * order of steps and that the operation ran inside the lock.
 */
#include "web/dispatcher.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace temberlo {
namespace {

// A stand-in service whose operations log their calls and the state of the request lock.
class FakeService {
 public:
  std::string Echo(const std::string& text) { return Log("Echo(" + text + ")", text); }
  // Returns a record whose CurrSlide echoes the converted index, so the answer shows what the
  // field became.
  TPresRecord GoSlide(std::int32_t Idx) {
    Log("GoSlide(" + std::to_string(Idx) + ")", 0);
    TPresRecord record;
    record.PresName = "deck";
    record.CurrSlide = Idx;
    return record;
  }
  TPresRecord Next() {
    Log("Next", 0);
    return TPresRecord{};
  }
  // Logs all three converted arguments, so missing or duplicated fields show up in the log text.
  std::string UpdateUser(const std::string& User, const std::string& Password, bool isAdmin) {
    return Log("UpdateUser(" + User + "," + Password + "," + (isAdmin ? "true" : "false") + ")", "Ok");
  }
  Tfra getFileList() { return Log("getFileList", Tfra{}); }
  // An administrator operation refused with a text answer, and one refused with a failure.
  std::string SetConfig(bool, std::int32_t) { return Log("SetConfig", std::string("not Ok")); }
  TSettsRec GetConfig() {
    Log("GetConfig", 0);
    throw std::runtime_error("not Ok");
  }
  std::string Fail() {
    Log("Fail", 0);
    throw std::runtime_error("Unable to write to /data/settings.ini");
  }
  std::string FailOnMain() {
    Log("FailOnMain", 0);
    // The failure text holds a byte that is not UTF-8, so the answer shows how failure texts are
    // decoded.
    throw std::runtime_error("Presentation \xFF not found");
  }
  std::string WhereAmI() {
    Log("WhereAmI", 0);
    // Records the running thread so the test can tell where the dispatcher ran the operation.
    ran_on = std::this_thread::get_id();
    return "here";
  }
  // Same body as WhereAmI, but bound to run on the main thread.
  std::string WhereAmIOnMain() { return WhereAmI(); }

  // Appends the call to the log under the mutex and passes the result through, so each operation
  // can log and return in one expression.
  template <typename T>
  T Log(std::string call, T result) {
    std::lock_guard guard(mutex);
    log.push_back(locked ? call : call + " WITHOUT LOCK");
    return result;
  }

  std::mutex mutex;  // guards log and locked
  std::vector<std::string> log;
  // Set and cleared by the fixture's lock and unlock hooks through Mark.
  bool locked = false;
  std::thread::id ran_on;
};

// Binds each fake member under a name, with a thread to run on and its parameter names in argument
// order; form fields are matched against these names.
OperationTable FakeTable(FakeService& fake) {
  using F = FakeService;
  constexpr RunsOn kHere = RunsOn::kConnectionThread;
  constexpr RunsOn kMain = RunsOn::kMainThread;
  OperationTable table;
  table.Add(BindOperation("Echo", kHere, fake, &F::Echo, {"text"}));
  table.Add(BindOperation("GoSlide", kMain, fake, &F::GoSlide, {"Idx"}));
  table.Add(BindOperation("Next", kMain, fake, &F::Next, {}));
  table.Add(BindOperation("UpdateUser", kMain, fake, &F::UpdateUser, {"User", "Password", "isAdmin"}));
  table.Add(BindOperation("getFileList", kHere, fake, &F::getFileList, {}));
  table.Add(BindOperation("SetConfig", kHere, fake, &F::SetConfig, {"AllowWinAuth", "ServerPort"}));
  table.Add(BindOperation("GetConfig", kHere, fake, &F::GetConfig, {}));
  table.Add(BindOperation("Fail", kHere, fake, &F::Fail, {}));
  table.Add(BindOperation("FailOnMain", kMain, fake, &F::FailOnMain, {}));
  table.Add(BindOperation("WhereAmI", kHere, fake, &F::WhereAmI, {}));
  table.Add(BindOperation("WhereAmIOnMain", kMain, fake, &F::WhereAmIOnMain, {}));
  return table;
}

class DispatcherTest : public testing::Test {
 protected:
  // authenticate answers from authenticated_. lock takes the real mutex before marking, and unlock
  // marks before releasing, so the locked flag and the log entries only change while the mutex is
  // held.
  DispatcherTest()
      : dispatcher_(FakeTable(fake_), main_thread_,
                    DispatchHooks{.authenticate = [this](RequestInfo&) { return authenticated_; },
                                  .lock =
                                      [this](RequestInfo&) {
                                        request_lock_.lock();
                                        Mark("lock", true);
                                      },
                                  .unlock =
                                      [this](const RequestInfo&) {
                                        Mark("unlock", false);
                                        request_lock_.unlock();
                                      }}) {}

  void Mark(const std::string& what, bool locked) {
    std::lock_guard guard(fake_.mutex);
    fake_.log.push_back(what);
    fake_.locked = locked;
  }

  // Builds a request with only the given fields; Dispatch returns nothing for an unknown operation
  // name.
  std::optional<std::string> Call(FormFields fields) {
    RequestInfo request;
    request.fields = std::move(fields);
    return dispatcher_.Dispatch(request);
  }

  // Dispatches on another thread while this thread, the queue's main thread, runs the handed-over work.
  std::optional<std::string> CallFromConnectionThread(FormFields fields) {
    std::mutex mutex;  // guards the two flags
    std::condition_variable changed;
    bool work_queued = false;
    bool done = false;
    // The wakeup only raises a flag under the mutex; the waiting loop below does the work on this
    // thread.
    main_thread_.SetWakeup([&] {
      std::lock_guard guard(mutex);
      work_queued = true;
      changed.notify_all();
    });
    std::optional<std::string> answer;
    std::thread connection([&] {
      answer = Call(std::move(fields));
      std::lock_guard guard(mutex);
      done = true;
      changed.notify_all();
    });
    // Each round waits for queued work or the end of the call, then runs the pending work with the
    // mutex released, since the connection thread takes the same mutex to report that it is done.
    for (std::unique_lock guard(mutex); !done;) {
      changed.wait(guard, [&] { return work_queued || done; });
      work_queued = false;
      guard.unlock();
      main_thread_.RunPending();
      guard.lock();
    }
    // Joining before clearing the wakeup means the callback, which refers to this function's
    // locals, cannot run after they are gone.
    connection.join();
    main_thread_.SetWakeup(nullptr);
    return answer;
  }

  MainThreadQueue main_thread_;
  FakeService fake_;
  bool authenticated_ = true;
  std::mutex request_lock_;
  // Declared last, so the queue, the fake, the flag and the mutex that its table and hooks refer
  // to are constructed before it.
  Dispatcher dispatcher_;
};

using Log = std::vector<std::string>;

// A successful call answers with JSON, with text quoted and escaped, while a count mismatch or a
// failure answers with its text unquoted. A count mismatch is answered before the lock is taken,
// so its log is empty.
TEST_F(DispatcherTest, ConvertsFieldsAndRunsTheOperationUnderTheLock) {
  struct Case {
    const char* what;
    FormFields fields;
    std::string answer;
    Log log;
  } const cases[] = {
      {.what = "names match in any case",
       .fields = {{"func", "gOsLiDe"}, {"idx", "3"}},
       .answer =
           R"({"PresName":"deck","CurrUser":"","SlideCount":0,"CurrSlide":3,"CurrClick":0,"ClickCount":0})",
       .log = {"lock", "GoSlide(3)", "unlock"}},
      {.what = "an unrelated field counts and leaves the parameter at 0",
       .fields = {{"func", "GoSlide"}, {"other", "3"}},
       .answer =
           R"({"PresName":"deck","CurrUser":"","SlideCount":0,"CurrSlide":0,"CurrClick":0,"ClickCount":0})",
       .log = {"lock", "GoSlide(0)", "unlock"}},
      {.what = "leading digits",
       .fields = {{"Idx", "12abc"}, {"FUNC", "GoSlide"}},
       .answer =
           R"({"PresName":"deck","CurrUser":"","SlideCount":0,"CurrSlide":12,"CurrClick":0,"ClickCount":0})",
       .log = {"lock", "GoSlide(12)", "unlock"}},
      {.what = "fields in any order, flag TRUE",
       .fields = {{"isAdmin", "TRUE"}, {"Password", "p w"}, {"func", "UpdateUser"}, {"user", "bob"}},
       .answer = R"("Ok")",
       .log = {"lock", "UpdateUser(bob,p w,true)", "unlock"}},
      {.what = "flag yes",
       .fields = {{"func", "UpdateUser"}, {"User", "b"}, {"Password", "p"}, {"isAdmin", "yes"}},
       .answer = R"("Ok")",
       .log = {"lock", "UpdateUser(b,p,false)", "unlock"}},
      {.what = "flag empty, text missing",
       .fields = {{"func", "UpdateUser"}, {"User", "b"}, {"x", "p"}, {"isAdmin", ""}},
       .answer = R"("Ok")",
       .log = {"lock", "UpdateUser(b,,false)", "unlock"}},
      {.what = "text decoded from UTF-8 octets",
       .fields = {{"func", "Echo"}, {"text", "\xC3\xA9\xFF"}},
       .answer = "\"\xC3\xA9\xEF\xBF\xBD\"",
       .log = {"lock", "Echo(\xC3\xA9\xEF\xBF\xBD)", "unlock"}},
      {.what = "the first pair of a name counts",
       .fields = {{"func", "UpdateUser"}, {"User", "first"}, {"USER", "second"}, {"Password", "p"}},
       .answer = R"("Ok")",
       .log = {"lock", "UpdateUser(first,p,false)", "unlock"}},
      {.what = "escaped text result",
       .fields = {{"func", "Echo"}, {"text", "a\"\\\nb"}},
       .answer = R"("a\"\\\u000Ab")",
       .log = {"lock", "Echo(a\"\\\nb)", "unlock"}},
      {.what = "empty list",
       .fields = {{"func", "getFileList"}},
       .answer = "[]",
       .log = {"lock", "getFileList", "unlock"}},
      {.what = "one field too many",
       .fields = {{"func", "GoSlide"}, {"Idx", "3"}, {"unrelated", "1"}},
       .answer = "Parameter count mismatch",
       .log = {}},
      {.what = "a field too few",
       .fields = {{"func", "GoSlide"}},
       .answer = "Parameter count mismatch",
       .log = {}},
      {.what = "a failing operation",
       .fields = {{"func", "Fail"}},
       .answer = "Unable to write to /data/settings.ini",
       .log = {"lock", "Fail", "unlock"}},
      {.what = "a refusal as text answer",
       .fields = {{"func", "SetConfig"}, {"AllowWinAuth", "true"}, {"ServerPort", "1"}},
       .answer = R"("not Ok")",
       .log = {"lock", "SetConfig", "unlock"}},
      {.what = "a refusal as failure text",
       .fields = {{"func", "getconfig"}},
       .answer = "not Ok",
       .log = {"lock", "GetConfig", "unlock"}},
  };
  // The number of fields other than func must equal the operation's parameter count, and an
  // unrelated field counts toward it. A parameter with no field falls back to 0, empty text or
  // false, and of two fields with the same name in any case, the first is used.
  for (const auto& c : cases) {
    fake_.log.clear();
    const auto answer = Call(c.fields);
    ASSERT_TRUE(answer.has_value()) << c.what;
    EXPECT_EQ(*answer, c.answer) << c.what;
    EXPECT_EQ(fake_.log, c.log) << c.what;
  }
}

// Only a name equal to a table entry in any case selects an operation: no prefix, no trailing
// space, and names not in the table, such as Log or Lock, are unknown. No operation runs and no
// lock is taken.
TEST_F(DispatcherTest, AnUnknownNameRunsNothingAndAnswersNothing) {
  const FormFields cases[] = {
      {},
      {{"func", ""}},
      {{"x", "Next"}},
      {{"func", "Nex"}},
      {{"func", "Next "}},
      {{"func", "Log"}},
      {{"func", "Lock"}},
  };
  for (const auto& fields : cases) {
    EXPECT_EQ(Call(fields), std::nullopt);
    EXPECT_EQ(fake_.log, Log{});
  }
}

// Authentication comes before the name lookup, so known and unknown names alike get not Ok, and
// neither the lock nor any operation runs.
TEST_F(DispatcherTest, AnUnauthenticatedSessionGetsNotOkForEveryCall) {
  authenticated_ = false;
  for (const auto& operation : dispatcher_.Operations().Operations()) {
    EXPECT_EQ(Call({{"func", operation.name}}), "not Ok") << operation.name;
  }
  EXPECT_EQ(Call({{"func", "unknown"}}), "not Ok");
  EXPECT_EQ(fake_.log, Log{});
}

// The test thread runs the queue, so an operation bound to the main thread records this thread's
// id, and one bound to the connection thread records the other thread's id.
TEST_F(DispatcherTest, MarkedOperationsRunOnTheMainThreadWhileTheCallerWaits) {
  EXPECT_EQ(CallFromConnectionThread({{"func", "WhereAmIOnMain"}}), R"("here")");
  EXPECT_EQ(fake_.ran_on, std::this_thread::get_id());

  EXPECT_EQ(CallFromConnectionThread({{"func", "WhereAmI"}}), R"("here")");
  EXPECT_NE(fake_.ran_on, std::this_thread::get_id());

  // A failure on the main thread comes back as the answer, and the lock is free again.
  EXPECT_EQ(CallFromConnectionThread({{"func", "FailOnMain"}}), "Presentation \xEF\xBF\xBD not found");
  EXPECT_EQ(fake_.log, (Log{"lock", "WhereAmI", "unlock", "lock", "WhereAmI", "unlock", "lock", "FailOnMain",
                            "unlock"}));
  // try_lock succeeding shows the unlock hook ran after the failure on the main thread.
  EXPECT_TRUE(request_lock_.try_lock());
  request_lock_.unlock();
}

// The lock is taken and released but the operation is never handed over, and the caller gets a
// fixed text instead of waiting.
TEST_F(DispatcherTest, AMainThreadThatHasShutDownFailsTheCallAndFreesTheLock) {
  main_thread_.Shutdown();
  std::optional<std::string> answer;
  std::thread connection([&] { answer = Call({{"func", "Next"}}); });
  connection.join();
  EXPECT_EQ(answer, "The server is shutting down");
  EXPECT_EQ(fake_.log, (Log{"lock", "unlock"}));
}

TEST_F(DispatcherTest, ConcurrentCallsRunOneAtATime) {
  constexpr int kThreads = 4;
  constexpr int kCalls = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this] {
      for (int i = 0; i < kCalls; ++i) EXPECT_EQ(Call({{"func", "Echo"}, {"text", "x"}}), R"("x")");
    });
  }
  for (auto& thread : threads) thread.join();
  // Each call leaves three entries. Every triple being lock, Echo(x), unlock proves that no two
  // calls overlapped, since the lock hook holds the mutex across the whole call.
  ASSERT_EQ(fake_.log.size(), std::size_t{3 * kThreads * kCalls});
  for (std::size_t i = 0; i < fake_.log.size(); i += 3) {
    EXPECT_EQ(Log(fake_.log.begin() + i, fake_.log.begin() + i + 3), (Log{"lock", "Echo(x)", "unlock"}));
  }
}

}  // namespace
}  // namespace temberlo
