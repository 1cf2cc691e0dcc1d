#pragma once

#include <chrono>
#include <vector>

#include "platform/sleeper.h"

namespace velm::platform::fakes {

// Returns at once and remembers what it was asked to sleep.
class FakeSleeper final : public Sleeper {
 public:
  void sleep_for(std::chrono::milliseconds duration) override { sleeps.push_back(duration); }
  std::vector<std::chrono::milliseconds> sleeps;
};

}  // namespace velm::platform::fakes
