#pragma once

#include <memory>
#include <string>
#include <vector>

namespace velm::platform::fakes {

// One ordered list that several fakes write to, so a test can check the order across them.
using OperationLog = std::shared_ptr<std::vector<std::string>>;

inline OperationLog make_operation_log() { return std::make_shared<std::vector<std::string>>(); }

}  // namespace velm::platform::fakes
