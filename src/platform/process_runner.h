#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "shell/result.h"

namespace velm::platform {

// How a waited-for child ended: its exit code, or nothing when the wait ran out first.
using WaitOutcome = std::optional<int>;

// Starts a program with an argument vector (never a shell string) and waits for it, at most
// `timeout`. Fails with the system's text when the child cannot be started or waited for.
class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // `program` is looked up on the search path when it has no directory part.
  virtual Result<WaitOutcome> run(const std::string& program, const std::vector<std::string>& args,
                                  std::chrono::milliseconds timeout) = 0;
};

// posix_spawnp and waitpid. A child still running when the wait runs out is killed and reaped,
// so no zombie is left behind.
class PosixProcessRunner final : public ProcessRunner {
 public:
  Result<WaitOutcome> run(const std::string& program, const std::vector<std::string>& args,
                          std::chrono::milliseconds timeout) override;
};

}  // namespace velm::platform
