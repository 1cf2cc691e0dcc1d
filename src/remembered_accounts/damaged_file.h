#pragma once

#include <chrono>
#include <filesystem>
#include <span>
#include <string_view>

#include "shell/result.h"

namespace velm::remembered_accounts {

// Moves a damaged file aside as "<name>.damaged-<UTC time>" in its folder (with "-2", "-3", …
// when that name is taken), never replacing anything, and each companion "<name><suffix>" that
// exists to "<new name><suffix>", so that the engine still pairs a journal with its database.
// Answers the new path of the file itself.
Result<std::filesystem::path> move_aside(const std::filesystem::path& file,
                                         std::chrono::system_clock::time_point now,
                                         std::span<const std::string_view> companion_suffixes = {});

}  // namespace velm::remembered_accounts
