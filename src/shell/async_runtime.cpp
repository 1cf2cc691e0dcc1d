#include "shell/async_runtime.h"

namespace velm::shell {

AsyncRuntime::AsyncRuntime()
    : workers_("velm-async", kWorkerThreads), blocking_("velm-blocking", kBlockingThreads) {}

void AsyncRuntime::spawn(std::function<void()> task) { workers_.submit(std::move(task)); }

void AsyncRuntime::wait_idle() {
  // A task may queue blocking jobs and wait for them, so settle the workers first.
  workers_.wait_idle();
  blocking_.wait_idle();
  workers_.wait_idle();
}

}  // namespace velm::shell
