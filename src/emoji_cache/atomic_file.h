#pragma once

#include <filesystem>
#include <span>
#include <string>

#include "shell/result.h"

namespace velm::emoji_cache {

// Writes the bytes to a ".partial-" file beside the target and renames it into place, so
// readers see the old file or the whole new one. The partial file is removed on failure. The
// error is the operating system's text.
Result<void> write_file_atomically(const std::filesystem::path& target,
                                   std::span<const unsigned char> bytes);

Result<std::string> read_whole_file(const std::filesystem::path& path);

}  // namespace velm::emoji_cache
