#include "shell/async_runtime.h"

namespace velm::shell {

AsyncRuntime::AsyncRuntime()
    : workers_("velm-async", kWorkerThreads),
      network_("velm-network", kNetworkThreads),
      blocking_("velm-blocking", kBlockingThreads),
      store_("velm-store", 1) {}

void AsyncRuntime::spawn(std::function<void()> task) { workers_.submit(std::move(task)); }

void AsyncRuntime::spawn_network(std::function<void()> task) { network_.submit(std::move(task)); }

void AsyncRuntime::spawn_store(std::function<void()> task) { store_.submit(std::move(task)); }

void AsyncRuntime::wait_idle() {
  // Tasks may queue blocking jobs and wait for them, so settle the tasks first.
  store_.wait_idle();
  workers_.wait_idle();
  network_.wait_idle();
  blocking_.wait_idle();
  workers_.wait_idle();
  network_.wait_idle();
}

bool AsyncRuntime::shut_down(std::chrono::milliseconds grace) {
  const auto deadline = std::chrono::steady_clock::now() + grace;
  workers_.close();
  network_.close();
  blocking_.close();
  // No window is left to ask for more: what the store still holds is drained, not dropped.
  bool settled = store_.wait_idle_until(deadline);
  store_.close();
  settled = workers_.wait_idle_until(deadline) && settled;
  settled = network_.wait_idle_until(deadline) && settled;
  return blocking_.wait_idle_until(deadline) && settled;
}

}  // namespace velm::shell
