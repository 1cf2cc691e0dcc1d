#pragma once

#include <exception>
#include <string_view>
#include <utility>

#include "shell/async_runtime.h"
#include "shell/result.h"

namespace velm::emoji_cache {

// Runs the job on the blocking pool and waits for it. A job that ends without a result (it
// threw) becomes "<what> failed: <reason>", for instance "spawn emoji cache write failed: …".
template <class Job>
auto run_blocking(shell::AsyncRuntime& runtime, std::string_view what, Job job)
    -> std::invoke_result_t<Job> {
  try {
    return runtime.spawn_blocking(std::move(job)).get();
  } catch (const std::exception& e) {
    return fail("{} failed: {}", what, e.what());
  } catch (...) {
    return fail("{} failed: job ended without a result", what);
  }
}

}  // namespace velm::emoji_cache
