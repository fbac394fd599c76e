// Runs test bodies on a soft thread while the test's thread drives the
// scheduler, so that host notifications (arriving on the host's threads)
// can wake the body.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "libraries/platform/tests/soft_thread_harness.h"

class HostJobs : public SoftThreads {
 protected:
  // Runs body on a soft thread and drives the scheduler until it returns and
  // (unless waitForAll is cleared) every soft thread has ended.
  void run(std::function<void()> body) {
    job = std::move(body);
    done = false;
    Pal_Thread *t = spawn(5, [](void *data) {
      auto *self = (HostJobs *)data;
      self->job();
      self->done = true;
    }, this);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(Pal_Thread_detach(t), 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done && std::chrono::steady_clock::now() < deadline) {
      enter();
      std::this_thread::yield();
    }
    ASSERT_TRUE(done);
    while (waitForAll && Pal_Thread_threadsExist(s) && std::chrono::steady_clock::now() < deadline) enter();
  }
  // Cleared while threads that stay (an event system's) are running.
  bool waitForAll = true;
  std::function<void()> job;
  std::atomic<bool> done{false};
};
