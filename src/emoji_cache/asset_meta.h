#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "shell/result.h"

namespace velm::emoji_cache {

// The side file "<key>.meta.json" kept beside an asset.
struct EmojiAssetMeta {
  std::string hash;
  std::string source_url;
  std::string file_name;
  std::string preview_file_name;
  // The asset file's length when it was stored; none in side files of earlier builds.
  std::optional<std::uint64_t> byte_size;

  bool operator==(const EmojiAssetMeta&) const = default;
};

// One line, keys in field order, no white space, non-ASCII written as UTF-8; "byte_size" (a
// number) only when known.
Result<std::string> serialize_emoji_asset_meta(const EmojiAssetMeta& meta);
// An object with each of the four keys exactly once as a string (other keys skipped; a
// non-negative integer "byte_size" is read), or an array of exactly four strings; anything
// else is none.
std::optional<EmojiAssetMeta> parse_emoji_asset_meta(std::string_view text);

std::optional<EmojiAssetMeta> read_emoji_asset_meta(const std::filesystem::path& pack_dir,
                                                    std::string_view key);
Status write_emoji_asset_meta(const std::filesystem::path& pack_dir, std::string_view key,
                              const EmojiAssetMeta& meta);

}  // namespace velm::emoji_cache
