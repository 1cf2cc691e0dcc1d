#include "emoji_cache/preview_files.h"

#include <system_error>

#include "emoji_cache/atomic_file.h"
#include "emoji_cache/image.h"
#include "emoji_cache/key_files.h"
#include "emoji_cache/private_folders.h"
#include "emoji_cache/undecodable_files.h"

namespace velm::emoji_cache {
namespace {

bool is_plain_file(const std::filesystem::directory_entry& entry) {
  std::error_code error;
  return entry.is_regular_file(error) && !error;
}

}  // namespace

Result<std::optional<std::filesystem::path>> write_emoji_preview_png(
    const std::filesystem::path& pack_dir, std::string_view key,
    std::span<const unsigned char> bytes) {
  std::optional<DecodedImage> image = decode_image(bytes);
  if (!image) return std::nullopt;
  std::filesystem::path preview = pack_dir / preview_file_name(key);
  if (std::error_code error = make_private_folders(pack_dir))
    return fail("create emoji cache parent dir failed: {}", error.message());
  auto encoded = encode_png(*image);
  if (!encoded) return fail("write emoji preview cache file failed: {}", encoded.error().message);
  auto written = write_file_atomically(preview, *encoded);
  if (!written) return fail("write emoji preview cache file failed: {}", written.error().message);
  return preview;
}

Result<std::optional<std::filesystem::path>> resolve_emoji_preview(
    const std::filesystem::path& pack_dir, std::string_view key,
    const std::filesystem::path& asset_file) {
  std::error_code error;
  std::filesystem::directory_iterator it(pack_dir, error);
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (is_plain_file(*it) && is_preview_file_of_key(it->path(), key)) return it->path();
  }
  // Taken before the read: a file rewritten meanwhile has another stamp and is tried again.
  const std::optional<FileStamp> stamp = FileStamp::of(asset_file);
  if (stamp && undecodable_files().contains(*stamp)) return std::nullopt;
  auto bytes = read_whole_file(asset_file);
  if (!bytes) return fail("read emoji cache file for preview failed: {}", bytes.error().message);
  std::span<const unsigned char> view(reinterpret_cast<const unsigned char*>(bytes->data()),
                                      bytes->size());
  auto preview = write_emoji_preview_png(pack_dir, key, view);
  if (stamp && preview && !*preview) undecodable_files().add(*stamp);
  return preview;
}

Status remove_cached_files_of_key(const std::filesystem::path& pack_dir, std::string_view key) {
  std::error_code error;
  std::filesystem::directory_iterator it(pack_dir, error);
  if (error) return ok();
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    const std::filesystem::path& path = it->path();
    if (!is_plain_file(*it)) continue;
    if (!is_asset_file_of_key(path, key) && !is_preview_file_of_key(path, key)) continue;
    std::error_code removal;
    std::filesystem::remove(path, removal);
    if (removal && removal != std::errc::no_such_file_or_directory) {
      return fail("remove old emoji cache file failed: {}", removal.message());
    }
  }
  std::error_code removal;
  std::filesystem::remove(pack_dir / meta_file_name(key), removal);
  if (removal && removal != std::errc::no_such_file_or_directory) {
    return fail("remove old emoji cache meta failed: {}", removal.message());
  }
  return ok();
}

}  // namespace velm::emoji_cache
