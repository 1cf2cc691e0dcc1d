/*
 * Plain values that the cache operations hand back, with the conversions that turn them into JSON
 * answers.
 */
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "shell/json.h"

namespace velm::emoji_cache {

struct CachedEmojiAsset {
  std::filesystem::path file;
  // Empty when the asset has no preview, which the JSON answer shows as null.
  std::optional<std::filesystem::path> preview;
};

struct EmojiCacheStats {
  std::filesystem::path root;
  std::uint64_t total_bytes = 0;
  std::uint64_t asset_count = 0;
  std::uint64_t pack_count = 0;
};

// A path as answer text: invalid UTF-8 replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path);

Json to_json(const CachedEmojiAsset& asset);
Json to_json(const std::optional<CachedEmojiAsset>& asset);
Json to_json(const EmojiCacheStats& stats);

}  // namespace velm::emoji_cache
