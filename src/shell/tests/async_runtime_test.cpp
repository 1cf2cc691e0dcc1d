/*
 * Tests how the runtime keeps network, worker and store tasks apart and what shutting down does to
 * each kind. Tasks are held at a Gate, and latches or promises tell the test when they have really
 * started, so the checks don't depend on sleeping. Tasks capture locals by reference, so a test
 * must let them finish before it returns.
 */
#include "shell/async_runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

namespace velm::shell {
namespace {

using namespace std::chrono_literals;

// A gate that tasks wait at until the test opens it (or a bound passes, so a fault fails the
// test instead of hanging it).
class Gate {
 public:
  void open() { opened_.set_value(); }
  bool wait() const { return released_.wait_for(30s) == std::future_status::ready; }

 private:
  std::promise<void> opened_;
  // Initialised from opened_, so it must stay declared after it. Sharing the future lets many
  // tasks wait at one gate.
  std::shared_future<void> released_ = opened_.get_future().share();
};

TEST(AsyncRuntimeTest, NetworkTasksLeaveTheWorkersFree) {
  AsyncRuntime runtime;
  Gate gate;
  std::latch all_waiting(AsyncRuntime::kNetworkThreads);
  for (std::size_t i = 0; i < AsyncRuntime::kNetworkThreads; ++i) {
    runtime.spawn_network([&] {
      all_waiting.count_down();
      gate.wait();
    });
  }
  // The latch reaches zero only once kNetworkThreads tasks are waiting at the same time, so the
  // network side is fully occupied from here on.
  all_waiting.wait();
  std::promise<void> answered;
  for (std::size_t i = 0; i < AsyncRuntime::kWorkerThreads; ++i) runtime.spawn([] {});
  runtime.spawn([&] { answered.set_value(); });
  EXPECT_EQ(answered.get_future().wait_for(30s), std::future_status::ready);
  gate.open();
  runtime.wait_idle();
}

TEST(AsyncRuntimeTest, ShutDownDropsQueuedTasksAndBoundsTheWaitForRunningOnes) {
  AsyncRuntime runtime;
  Gate gate;
  std::latch all_running(AsyncRuntime::kWorkerThreads);
  for (std::size_t i = 0; i < AsyncRuntime::kWorkerThreads; ++i) {
    runtime.spawn([&] {
      all_running.count_down();
      gate.wait();
    });
  }
  all_running.wait();
  // Queued behind the busy workers: dropped without running, its captures released.
  auto queued = std::make_shared<int>(0);
  std::atomic<bool> queued_ran{false};
  runtime.spawn([&, queued] { queued_ran = true; });
  std::weak_ptr<int> queued_capture = queued;
  // Now only the queued task's capture keeps the integer alive, so the weak pointer expires
  // exactly when that task is destroyed.
  queued.reset();

  // The workers are still held at the gate, so the 20 ms run out and the answer is false. The same
  // call succeeds at the end, when nothing is running.
  EXPECT_FALSE(runtime.shut_down(20ms));
  EXPECT_TRUE(queued_capture.expired());
  runtime.spawn([&] { queued_ran = true; });  // refused after shut-down
  gate.open();
  runtime.wait_idle();
  EXPECT_FALSE(queued_ran);
  EXPECT_TRUE(runtime.shut_down(20ms));
}

TEST(AsyncRuntimeTest, ShutDownWaitsForTasksThatEndWithinTheGrace) {
  AsyncRuntime runtime;
  std::promise<void> started;
  std::atomic<bool> finished{false};
  Gate gate;
  runtime.spawn([&] {
    started.set_value();
    gate.wait();
    finished = true;
  });
  // The task must be running before the shut-down, since one still queued would be dropped.
  started.get_future().wait();
  // shut_down blocks this thread, so another one has to open the gate.
  std::thread opener([&] { gate.open(); });
  EXPECT_TRUE(runtime.shut_down(30s));
  EXPECT_TRUE(finished);
  opener.join();
}

TEST(AsyncRuntimeTest, StoreTasksRunOneAfterAnotherInTheOrderSpawned) {
  AsyncRuntime runtime;
  Gate gate;
  std::promise<std::thread::id> first_thread;
  runtime.spawn_store([&] {
    first_thread.set_value(std::this_thread::get_id());
    gate.wait();
  });
  std::mutex mutex;
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  for (int i = 0; i < 8; ++i) {
    runtime.spawn_store([&, i] {
      std::scoped_lock lock(mutex);
      order.push_back(i);
      threads.push_back(std::this_thread::get_id());
    });
  }
  // Blocks until the first store task has started, which puts the eight later ones behind it.
  const std::thread::id store_thread = first_thread.get_future().get();
  EXPECT_NE(store_thread, std::this_thread::get_id());
  {
    // Held by the first task: none of the later ones has overtaken it.
    std::scoped_lock lock(mutex);
    EXPECT_TRUE(order.empty());
  }
  gate.open();
  runtime.wait_idle();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(threads, std::vector<std::thread::id>(8, store_thread));
}

// Unlike queued worker tasks, queued store tasks still run: the held one and the three behind it
// make 4.
TEST(AsyncRuntimeTest, ShutDownStillRunsTheStoreTasksQueuedWithinTheGrace) {
  AsyncRuntime runtime;
  Gate gate;
  std::promise<void> started;
  std::atomic<int> ran{0};
  runtime.spawn_store([&] {
    started.set_value();
    gate.wait();
    ++ran;
  });
  for (int i = 0; i < 3; ++i) runtime.spawn_store([&] { ++ran; });
  started.get_future().wait();
  std::thread opener([&] { gate.open(); });
  EXPECT_TRUE(runtime.shut_down(30s));
  EXPECT_EQ(ran, 4);
  opener.join();
  runtime.spawn_store([&] { ++ran; });  // refused after shut-down
  runtime.wait_idle();
  EXPECT_EQ(ran, 4);
}

}  // namespace
}  // namespace velm::shell
