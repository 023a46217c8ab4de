// The main-thread hand-over: other threads queue work for the main thread and wait for it. The main
// loop (headless or the window toolkit's) runs the queued items one at a time, oldest first.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace temberlo {

class MainThreadQueue {
 public:
  // The thread that constructs the queue is its main thread.
  MainThreadQueue();
  MainThreadQueue(const MainThreadQueue&) = delete;
  MainThreadQueue& operator=(const MainThreadQueue&) = delete;
  ~MainThreadQueue();

  // Runs `work` on the main thread and waits for it; the work's exception is raised again here. On the
  // main thread the work runs at once. Once the queue is shut down, fails with std::runtime_error.
  void Synchronize(const std::function<void()>& work);

  // Main thread: runs every item queued so far, oldest first. Returns how many ran.
  std::size_t RunPending();

  // Main thread: waits until work is queued or the loop is asked to end. Returns false once asked to end.
  bool WaitForWork();

  // Any thread (not a signal handler): asks the loop to end; WaitForWork returns false from now on.
  void RequestQuit();
  bool QuitRequested() const;

  // Called (from any thread) whenever an item is queued or the loop is asked to end, so that a toolkit
  // loop can wake up and call RunPending.
  void SetWakeup(std::function<void()> wakeup);

  // Refuses new work and fails every item still queued, so that no waiting thread hangs at exit.
  void Shutdown();

  bool IsMainThread() const { return std::this_thread::get_id() == main_thread_; }

 private:
  struct Item;

  const std::thread::id main_thread_;
  mutable std::mutex lock_;  // guards every field below
  std::condition_variable changed_;
  std::deque<std::shared_ptr<Item>> queue_;
  std::function<void()> wakeup_;
  bool quit_requested_ = false;
  bool shut_down_ = false;
};

}  // namespace temberlo
