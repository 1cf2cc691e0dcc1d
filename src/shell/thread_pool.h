#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velm::shell {

// A fixed set of threads draining one queue. Tasks that throw are caught and dropped; a task
// that must answer someone does so through its own RAII guard (see Responder).
class ThreadPool {
 public:
  ThreadPool(std::string name, std::size_t threads);
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;
  ~ThreadPool();

  // Once the pool is closed the task is dropped without running (its guards answer).
  void submit(std::function<void()> task);
  // Blocks until the queue is empty and no task runs.
  void wait_idle();
  // Like wait_idle, but gives up at the deadline; answers whether the pool became idle.
  bool wait_idle_until(std::chrono::steady_clock::time_point deadline);
  // Drops every task that has not started and refuses later ones; running tasks go on.
  void close();

 private:
  void work();

  std::string name_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> queue_;
  std::size_t running_ = 0;
  bool stopping_ = false;
  bool closed_ = false;
  std::vector<std::jthread> threads_;
};

}  // namespace velm::shell
