/*
 * Stands in for a process runner in tests: run() launches nothing, notes its arguments and hands
 * back a copy of `outcome`.
 */
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "platform/process_runner.h"

namespace velm::platform::fakes {

// Records every start and answers a scripted outcome.
class FakeProcessRunner final : public ProcessRunner {
 public:
  struct Started {
    std::string program;
    std::vector<std::string> args;
    std::chrono::milliseconds timeout;
  };

  Result<WaitOutcome> run(const std::string& program, const std::vector<std::string>& args,
                          std::chrono::milliseconds timeout) override {
    started.push_back({program, args, timeout});
    return outcome;
  }

  std::vector<Started> started;
  // A call does not use it up: the same answer repeats until the test sets another.
  Result<WaitOutcome> outcome = WaitOutcome(0);
};

}  // namespace velm::platform::fakes
