/*
 * Tests MainThreadQueue, which runs work handed to Synchronize on the thread that calls
 * RunPending. Work runs there in the order it was handed over, and the caller blocks until it has
 * run, getting back any exception it threw. Work synchronized from the thread that created the
 * queue runs at once. Shutdown fails both waiting and later callers instead of leaving them
 * blocked, and RequestQuit makes WaitForWork return false.
 */
#include "base/main_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace temberlo {
namespace {

// Runs the main loop on this thread until `done` while other threads hand work over.
void RunLoopUntil(MainThreadQueue& queue, const std::atomic<bool>& done) {
  while (!done) {
    queue.RunPending();
    std::this_thread::yield();
  }
  // One more pass after `done` runs anything queued between the last pass and the moment the flag
  // was set.
  queue.RunPending();
}

TEST(MainThreadQueueTest, WorkRunsOnTheMainThreadInOrderAndTheCallerWaits) {
  MainThreadQueue queue;
  const auto main_id = std::this_thread::get_id();
  std::vector<int> order;
  std::atomic<bool> done{false};
  std::thread caller([&] {
    for (int i = 0; i < 50; ++i) {
      bool ran = false;
      queue.Synchronize([&] {
        EXPECT_EQ(std::this_thread::get_id(), main_id);
        order.push_back(i);
        ran = true;
      });
      EXPECT_TRUE(ran);  // Synchronize returns only after the work ran
    }
    done = true;
  });
  RunLoopUntil(queue, done);
  caller.join();
  ASSERT_EQ(order.size(), 50u);
  // The numbers must come back as 0 to 49, so work from one caller is never reordered.
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
}

TEST(MainThreadQueueTest, TheWorksExceptionIsRaisedAgainInTheCaller) {
  MainThreadQueue queue;
  std::atomic<bool> done{false};
  std::string message;
  std::thread caller([&] {
    try {
      queue.Synchronize([] { throw std::runtime_error("Slide out of range"); });
    } catch (const std::runtime_error& error) {
      message = error.what();
    }
    done = true;
  });
  RunLoopUntil(queue, done);
  caller.join();
  EXPECT_EQ(message, "Slide out of range");
}

TEST(MainThreadQueueTest, OnTheMainThreadWorkRunsAtOnce) {
  MainThreadQueue queue;
  int value = 0;
  queue.Synchronize([&] { value = 7; });
  EXPECT_EQ(value, 7);
}

TEST(MainThreadQueueTest, ShutdownFailsQueuedAndNewWorkInsteadOfHanging) {
  MainThreadQueue queue;
  std::atomic<int> failed{0};
  std::vector<std::thread> callers;
  for (int i = 0; i < 4; ++i) {
    callers.emplace_back([&] {
      try {
        // If the work ran after all, FAIL would record it; the test expects only the thrown
        // runtime_error.
        queue.Synchronize([] { FAIL() << "no work runs after shutdown"; });
      } catch (const std::runtime_error&) {
        ++failed;
      }
    });
  }
  // Let the callers queue their work, then end without running the loop.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  queue.Shutdown();
  for (auto& caller : callers) caller.join();
  // All four callers that were already blocked get the error rather than a result.
  EXPECT_EQ(failed, 4);
  // A call made after Shutdown, from a thread other than the creator's, must throw at once instead
  // of waiting for a loop that will not run.
  std::thread late([&] { EXPECT_THROW(queue.Synchronize([] {}), std::runtime_error); });
  late.join();
}

TEST(MainThreadQueueTest, QuitEndsTheWait) {
  MainThreadQueue queue;
  std::thread quitter([&] { queue.RequestQuit(); });
  while (queue.WaitForWork()) queue.RunPending();
  quitter.join();
  EXPECT_TRUE(queue.QuitRequested());
}

}  // namespace
}  // namespace temberlo
