/*
 * Measures the emoji cache by walking its folders, and clears it by removing and recreating the
 * root. The walk calls itself for each real subfolder and adds the inner totals to its own. No key
 * lock is taken here, so the figures are a snapshot that a caching call may change meanwhile.
 */
#include "emoji_cache/cache_stats.h"

#include <system_error>

#include "emoji_cache/blocking_job.h"
#include "emoji_cache/key_files.h"
#include "emoji_cache/private_folders.h"
#include "emoji_cache/unicode_text.h"

namespace velm::emoji_cache {
namespace {

bool counts_as_asset(std::string_view name) {
  if (!text::is_valid_utf8(name)) return false;
  // "smile.png" counts, while "smile.meta.json" and "smile.preview.png" merely accompany it and
  // would count the same asset again.
  if (name.ends_with(".meta.json") || name.find(".preview.") != std::string_view::npos) {
    return false;
  }
  return !is_partial_file_name(name);
}

Status reset_emoji_cache_dir_job(const std::filesystem::path& root) {
  std::error_code error;
  std::filesystem::remove_all(root, error);
  // A root that is already gone is as good as cleared.
  if (error && error != std::errc::no_such_file_or_directory) {
    return fail("clear emoji cache failed: {}", error.message());
  }
  error = make_private_folders(root);
  if (error) return fail("recreate emoji cache dir failed: {}", error.message());
  return ok();
}

}  // namespace

Result<WalkTotals> collect_emoji_cache_stats(const std::filesystem::path& dir) {
  WalkTotals totals;
  std::error_code error;
  std::filesystem::directory_iterator it(dir, error);
  if (error == std::errc::no_such_file_or_directory) return totals;
  if (error) return fail("read emoji cache dir failed: {}", error.message());
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) return fail("read emoji cache dir failed: {}", error.message());
    const std::filesystem::directory_entry& entry = *it;
    std::error_code kind_error;
    const bool is_link = entry.is_symlink(kind_error);
    // An entry whose kind cannot be read is not taken for a folder; it falls through to the file
    // branch below.
    const bool is_dir = !kind_error && entry.is_directory(kind_error) && !kind_error;
    if (is_dir && is_link) continue;
    if (is_dir) {
      auto inner = collect_emoji_cache_stats(entry.path());
      if (!inner) return inner;
      // A folder with no asset at any depth below it adds no pack name.
      if (inner->assets == 0) continue;
      totals.bytes += inner->bytes;
      totals.assets += inner->assets;
      totals.packs.insert(path_text(entry.path().filename()));
      // With a single asset at root/x/y, the walk of x yields the name y and the root adds x, so
      // the pack count is 2.
      totals.packs.merge(inner->packs);
      continue;
    }
    if (!counts_as_asset(entry.path().filename().string())) continue;
    std::error_code size_error;
    const std::uintmax_t size = entry.file_size(size_error);
    totals.assets += 1;
    // A file whose size cannot be read still counts as an asset but adds no bytes.
    if (!size_error) totals.bytes += size;
  }
  return totals;
}

Result<EmojiCacheStats> get_emoji_cache_stats(const AppDataDirs& dirs) {
  auto root = emoji_cache_root(dirs);
  if (!root) return std::unexpected(root.error());
  auto totals = collect_emoji_cache_stats(*root);
  if (!totals) return std::unexpected(totals.error());
  return EmojiCacheStats{*root, totals->bytes, totals->assets, totals->packs.size()};
}

Result<EmojiCacheStats> clear_emoji_cache(const AppDataDirs& dirs, shell::AsyncRuntime& runtime) {
  auto root = emoji_cache_root(dirs);
  if (!root) return std::unexpected(root.error());
  auto reset = run_blocking(runtime, "spawn emoji cache reset",
                            [root = *root] { return reset_emoji_cache_dir_job(root); });
  if (!reset) return std::unexpected(reset.error());
  return EmojiCacheStats{*root, 0, 0, 0};
}

}  // namespace velm::emoji_cache
