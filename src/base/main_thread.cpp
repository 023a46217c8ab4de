/*
 * Passes work from other threads to the main thread. A caller queues an item pointing at its
 * function, wakes the loop and blocks on the shared condition variable until RunPending marks the
 * item done, carrying back any exception. Shutdown fails every queued item so that its waiter
 * returns, and after that Synchronize refuses new work.
 */
#include "base/main_thread.h"

#include <stdexcept>

namespace temberlo {

// work points at the caller's function and stays valid because Synchronize waits until done is
// set. The shared_ptr keeps the item alive on both sides.
struct MainThreadQueue::Item {
  const std::function<void()>* work = nullptr;
  std::exception_ptr error;
  bool done = false;
};

MainThreadQueue::MainThreadQueue() : main_thread_(std::this_thread::get_id()) {}

MainThreadQueue::~MainThreadQueue() { Shutdown(); }

void MainThreadQueue::Synchronize(const std::function<void()>& work) {
  if (IsMainThread()) {
    // Run at once, because queuing from the main thread would leave it waiting on itself.
    work();
    return;
  }
  auto item = std::make_shared<Item>();
  item->work = &work;
  std::function<void()> wakeup;
  {
    std::unique_lock guard(lock_);
    if (shut_down_) throw std::runtime_error("The server is shutting down");
    queue_.push_back(item);
    wakeup = wakeup_;
    changed_.notify_all();
  }
  // The wakeup is copied under the lock but called after releasing it, so it never runs while
  // lock_ is held.
  if (wakeup) wakeup();
  std::unique_lock guard(lock_);
  // done is set under lock_ by both RunPending and Shutdown, so this wait ends in either case.
  changed_.wait(guard, [&] { return item->done; });
  if (item->error) std::rethrow_exception(item->error);
}

std::size_t MainThreadQueue::RunPending() {
  std::size_t ran = 0;
  for (;;) {
    std::shared_ptr<Item> item;
    {
      std::lock_guard guard(lock_);
      if (queue_.empty()) return ran;
      item = std::move(queue_.front());
      queue_.pop_front();
    }
    std::exception_ptr error;
    // The work runs without the lock, so other threads can queue meanwhile.
    try {
      (*item->work)();
    } catch (...) {
      error = std::current_exception();
    }
    {
      std::lock_guard guard(lock_);
      item->error = error;
      item->done = true;
    }
    // All waiting callers share one condition variable and each checks its own item, hence
    // notify_all.
    changed_.notify_all();
    ++ran;
  }
}

bool MainThreadQueue::WaitForWork() {
  std::unique_lock guard(lock_);
  // Woken by Synchronize's notify when work arrives, or by RequestQuit.
  changed_.wait(guard, [&] { return quit_requested_ || !queue_.empty(); });
  return !quit_requested_;
}

void MainThreadQueue::RequestQuit() {
  std::function<void()> wakeup;
  {
    std::lock_guard guard(lock_);
    quit_requested_ = true;
    wakeup = wakeup_;
  }
  changed_.notify_all();
  if (wakeup) wakeup();
}

bool MainThreadQueue::QuitRequested() const {
  std::lock_guard guard(lock_);
  return quit_requested_;
}

void MainThreadQueue::SetWakeup(std::function<void()> wakeup) {
  std::lock_guard guard(lock_);
  wakeup_ = std::move(wakeup);
}

void MainThreadQueue::Shutdown() {
  {
    std::lock_guard guard(lock_);
    shut_down_ = true;
    // Items that RunPending has already taken are off the queue and finish normally.
    for (auto& item : queue_) {
      item->error = std::make_exception_ptr(std::runtime_error("The server is shutting down"));
      item->done = true;
    }
    queue_.clear();
  }
  changed_.notify_all();
}

}  // namespace temberlo
