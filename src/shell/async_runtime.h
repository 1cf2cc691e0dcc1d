#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>

#include "shell/thread_pool.h"

namespace velm::shell {

// The process-wide async runtime: worker threads for short tasks, a blocking pool for the file
// jobs that tasks wait on, a bounded pool of its own for work that waits on the network
// (downloads, page fetches), so slow hosts never hold the workers that serve file reads, and one
// thread that runs the local store's tasks in the order they came.
class AsyncRuntime {
 public:
  static constexpr std::size_t kWorkerThreads = 4;
  static constexpr std::size_t kBlockingThreads = 8;
  static constexpr std::size_t kNetworkThreads = 8;

  AsyncRuntime();

  void spawn(std::function<void()> task);
  // A task that may wait on remote hosts for long: it runs on the network pool.
  void spawn_network(std::function<void()> task);
  // A task on the local store: it runs after every store task spawned before it.
  void spawn_store(std::function<void()> task);

  template <class Fn>
  auto spawn_blocking(Fn&& job) -> std::future<std::invoke_result_t<Fn>> {
    using Value = std::invoke_result_t<Fn>;
    auto packaged = std::make_shared<std::packaged_task<Value()>>(std::forward<Fn>(job));
    std::future<Value> result = packaged->get_future();
    blocking_.submit([packaged] { (*packaged)(); });
    return result;
  }

  // Test aid: returns once every queued task and job has finished.
  void wait_idle();

  // For the program's exit: drops what has not started (its guards answer), refuses new work
  // and waits at most `grace` for what runs. Answers whether everything finished in time. The
  // store's queued tasks are writes the page was told of: they still run, within the grace.
  bool shut_down(std::chrono::milliseconds grace);

 private:
  ThreadPool workers_;
  ThreadPool network_;
  ThreadPool blocking_;
  ThreadPool store_;
};

}  // namespace velm::shell
