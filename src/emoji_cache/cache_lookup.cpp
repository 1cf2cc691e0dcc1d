#include "emoji_cache/cache_lookup.h"

#include "emoji_cache/asset_meta.h"
#include "emoji_cache/asset_soundness.h"
#include "emoji_cache/blocking_job.h"
#include "emoji_cache/cache_events.h"
#include "emoji_cache/key_files.h"
#include "emoji_cache/key_locks.h"
#include "emoji_cache/preview_files.h"
#include "emoji_cache/segment.h"
#include "emoji_cache/unicode_text.h"

namespace velm::emoji_cache {

Result<std::optional<CachedEmojiAsset>> resolve_cached_emoji_asset(
    const AppDataDirs& dirs, shell::AsyncRuntime& runtime,
    const std::optional<std::string>& pack_id, const std::string& asset_id) {
  const Clock::time_point start = Clock::now();
  const std::string logged_asset(text::trim(asset_id));
  const std::string logged_pack = pack_id.value_or("");
  EmojiCacheCounters& counters = emoji_cache_counters();

  auto miss = [&]() -> std::optional<CachedEmojiAsset> {
    std::uint64_t misses = raise(counters.misses);
    log_emoji_cache_event("resolve-miss",
                          fmt::format("assetId={} packId={} elapsed={}ms totalMisses={}",
                                      logged_asset, logged_pack, elapsed_ms(start), misses));
    return std::nullopt;
  };
  auto found = find_cached_emoji_asset(dirs, pack_id, asset_id);
  if (!found) return std::unexpected(found.error());
  if (!*found) return miss();
  const std::filesystem::path dir = (*found)->parent_path();
  const std::string key = sanitize_cache_segment(asset_id, kDefaultAssetKey);
  // The preview may be written here; the files lock keeps this apart from a caching call's
  // file steps, but not from its download.
  KeyLock lock(dir, key, KeyRole::Files);
  // A caching call may have replaced the file since the search: take what is there now.
  std::error_code error;
  const std::optional<std::filesystem::path> current =
      std::filesystem::exists(**found, error) ? *found : find_asset_file_in_dir(dir, key);
  if (!current) return miss();
  const std::filesystem::path file = *current;
  // A file cut or damaged since it was stored is a miss: the page caches it again.
  auto sound =
      run_blocking(runtime, "spawn emoji preview resolve", [dir, key, file]() -> Result<bool> {
        return is_sound_cached_asset(file, read_emoji_asset_meta(dir, key));
      });
  if (!sound) return std::unexpected(sound.error());
  if (!*sound) return miss();
  auto preview = run_blocking(runtime, "spawn emoji preview resolve",
                              [dir, key, file] { return resolve_emoji_preview(dir, key, file); });
  if (!preview) return std::unexpected(preview.error());
  std::uint64_t hits = raise(counters.hits);
  log_emoji_cache_event(
      "resolve-hit",
      fmt::format("assetId={} packId={} elapsed={}ms totalHits={} path={}", logged_asset,
                  logged_pack, elapsed_ms(start), hits, path_text(file)));
  return CachedEmojiAsset{file, *preview};
}

}  // namespace velm::emoji_cache
