#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "shell/result.h"

namespace velm::emoji_cache {

// "<key>.preview.png" from the bytes when they decode as an image; none (no error) when not.
Result<std::optional<std::filesystem::path>> write_emoji_preview_png(
    const std::filesystem::path& pack_dir, std::string_view key,
    std::span<const unsigned char> bytes);

// An existing preview of the key as it is, else one made from the asset file. A file that gave
// no preview is not decoded again in this run until it changes.
Result<std::optional<std::filesystem::path>> resolve_emoji_preview(
    const std::filesystem::path& pack_dir, std::string_view key,
    const std::filesystem::path& asset_file);

// Every asset and preview file of the key, then its side file. A missing directory is fine.
Status remove_cached_files_of_key(const std::filesystem::path& pack_dir, std::string_view key);

}  // namespace velm::emoji_cache
