#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "emoji_cache/cache_dirs.h"
#include "shell/result.h"

namespace velm::emoji_cache {

// A key owns exactly the names "key.<ext>", "key.preview.<ext>" and "key.meta.json", where <ext>
// holds no dot, and a key without dots its bare name "key" too: key "a" never claims the files of
// key "a.b", and key "a.png" never claims key "a"'s file "a.png".
bool is_asset_file_of_key(const std::filesystem::path& path, std::string_view key);
bool is_preview_file_of_key(const std::filesystem::path& path, std::string_view key);

std::string meta_file_name(std::string_view key);
std::string preview_file_name(std::string_view key);

// Names of files being written (".partial-…"): no key owns them and no walk counts them.
bool is_partial_file_name(std::string_view name);
std::filesystem::path partial_path_for(const std::filesystem::path& target);

// The first asset file of the key in this one directory, in listing order.
std::optional<std::filesystem::path> find_asset_file_in_dir(const std::filesystem::path& dir,
                                                            std::string_view key);

// The given pack's directory first (created when missing), then every directory of the root
// and every directory one level below those. Errors come only from the root and pack folders.
Result<std::optional<std::filesystem::path>> find_cached_emoji_asset(
    const AppDataDirs& dirs, const std::optional<std::string>& pack_id, std::string_view asset_id);

}  // namespace velm::emoji_cache
