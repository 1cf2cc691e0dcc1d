#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "shell/result.h"

namespace velm::emoji_cache {

// Where the program's data folders are; the roaming one is asked only when the local one fails.
struct AppDataDirs {
  std::function<Result<std::filesystem::path>()> local;
  std::function<Result<std::filesystem::path>()> roaming;
};

// "<local or roaming>/emoji", created with its parents.
Result<std::filesystem::path> emoji_cache_root(const AppDataDirs& dirs);

// The root joined with the pack's segment ("__default__" without a usable pack id), created.
Result<std::filesystem::path> emoji_pack_dir(const AppDataDirs& dirs,
                                             const std::optional<std::string>& pack_id);

}  // namespace velm::emoji_cache
