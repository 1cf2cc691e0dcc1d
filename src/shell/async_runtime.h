#pragma once

#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>

#include "shell/thread_pool.h"

namespace velm::shell {

// The process-wide async runtime: worker threads for tasks, and a separate blocking pool for
// file and network jobs that tasks wait on. Waiting on a blocking job never starves the workers.
class AsyncRuntime {
 public:
  static constexpr std::size_t kWorkerThreads = 4;
  static constexpr std::size_t kBlockingThreads = 8;

  AsyncRuntime();

  void spawn(std::function<void()> task);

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

 private:
  ThreadPool workers_;
  ThreadPool blocking_;
};

}  // namespace velm::shell
