#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "shell/result.h"

namespace velm::platform {

// Starts a program with an argument vector (no shell), without waiting for it; the child is
// reaped when it ends.
Status spawn_detached(const std::filesystem::path& program, const std::vector<std::string>& args);

// The running program's own executable.
Result<std::filesystem::path> current_executable();

}  // namespace velm::platform
