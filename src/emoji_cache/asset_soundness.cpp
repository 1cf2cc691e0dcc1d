/*
 * Judges whether bytes, or a file already in the cache, can be used as the picture they should be.
 * The signature test looks only at the first bytes, while the check of a cached file compares its
 * size and, if a preview was made, decodes it in full.
 */
#include "emoji_cache/asset_soundness.h"

#include <algorithm>
#include <array>
#include <system_error>

#include "emoji_cache/asset_extension.h"
#include "emoji_cache/atomic_file.h"
#include "emoji_cache/image.h"

namespace velm::emoji_cache {
namespace {

bool starts_with(std::span<const unsigned char> bytes, std::string_view prefix,
                 std::size_t offset = 0) {
  if (bytes.size() < offset + prefix.size()) return false;
  return std::equal(
      prefix.begin(), prefix.end(), bytes.begin() + static_cast<long>(offset),
      [](char want, unsigned char got) { return static_cast<unsigned char>(want) == got; });
}

}  // namespace

bool has_raster_signature(std::span<const unsigned char> bytes) {
  using namespace std::string_view_literals;
  // The sv suffix keeps the zero bytes: as a plain C string the last signature would be empty and
  // match everything. For "WEBP" the offset 8 skips "RIFF" and the four size bytes after it.
  return starts_with(bytes, "\x89PNG\r\n\x1a\n"sv) || starts_with(bytes, "\xff\xd8\xff"sv) ||
         starts_with(bytes, "GIF87a"sv) || starts_with(bytes, "GIF89a"sv) ||
         (starts_with(bytes, "RIFF"sv) && starts_with(bytes, "WEBP"sv, 8)) ||
         starts_with(bytes, "BM"sv) || starts_with(bytes, "\x00\x00\x01\x00"sv);
}

// Every hint in extension_from_asset_type is a raster format; adding another kind there would
// change this answer.
bool asset_type_promises_raster(std::string_view asset_type) {
  return extension_from_asset_type(asset_type).has_value();
}

bool is_sound_cached_asset(const std::filesystem::path& file,
                           const std::optional<EmojiAssetMeta>& meta) {
  if (!meta) return true;
  // The size goes first, as it finds a cut file without reading it.
  if (meta->byte_size) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    if (error || size != *meta->byte_size) return false;
  }
  if (meta->preview_file_name.empty()) return true;
  auto bytes = read_whole_file(file);
  if (!bytes) return false;
  return decode_image({reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size()})
      .has_value();
}

}  // namespace velm::emoji_cache
