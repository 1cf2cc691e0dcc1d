#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "emoji_cache/asset_meta.h"

namespace velm::emoji_cache {

// Whether the bytes begin as one of the raster formats the previews are made from.
bool has_raster_signature(std::span<const unsigned char> bytes);

// Whether the asset type names a raster format, so that a body which is no picture is wrong.
bool asset_type_promises_raster(std::string_view asset_type);

// Whether a stored asset file is still what its side file recorded: of the size it had, and,
// when a preview was made from it, still a picture. A file without a side file, or with one
// from before sizes were recorded, is taken as it is.
bool is_sound_cached_asset(const std::filesystem::path& file,
                           const std::optional<EmojiAssetMeta>& meta);

}  // namespace velm::emoji_cache
