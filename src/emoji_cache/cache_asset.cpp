/*
 * Answers a request for an emoji asset from disk when the stored file is sound and current, and
 * otherwise downloads, checks and stores it. Two locks per key order the work: the download lock
 * is held from the lookup to the end, the files lock only around the disk steps. Storing goes in a
 * fixed order: old files of the key out, then the preview, the asset and its side file in. Disk
 * jobs run through run_blocking, and the counters and log records follow the outcome.
 */
#include "emoji_cache/cache_asset.h"

#include <span>
#include <system_error>

#include "emoji_cache/asset_download.h"
#include "emoji_cache/asset_extension.h"
#include "emoji_cache/asset_meta.h"
#include "emoji_cache/asset_soundness.h"
#include "emoji_cache/atomic_file.h"
#include "emoji_cache/blocking_job.h"
#include "emoji_cache/cache_events.h"
#include "emoji_cache/key_files.h"
#include "emoji_cache/key_locks.h"
#include "emoji_cache/preview_files.h"
#include "emoji_cache/private_folders.h"
#include "emoji_cache/segment.h"
#include "emoji_cache/stored_address.h"
#include "emoji_cache/unicode_text.h"

namespace velm::emoji_cache {
namespace {

using OptionalPath = std::optional<std::filesystem::path>;

struct WriteRequest {
  std::filesystem::path asset_path;
  std::string body;
  std::filesystem::path pack_dir;
  std::string key;
  EmojiAssetMeta meta;
};

// The span borrows the body's memory, so the string must outlive it and stay unchanged meanwhile.
std::span<const unsigned char> as_bytes(const std::string& body) {
  return {reinterpret_cast<const unsigned char*>(body.data()), body.size()};
}

// The asset goes in through a partial file and a rename, so a write that fails part-way never
// leaves a file that a later call would take as a hit; the side file follows it.
Status write_emoji_asset_job(const WriteRequest& request) {
  // The pack folder was made at the start of the call, but clearing the cache takes no key lock
  // and may have removed it during the download.
  if (std::error_code error = make_private_folders(request.asset_path.parent_path()))
    return fail("create emoji cache parent dir failed: {}", error.message());
  auto written = write_file_atomically(request.asset_path, as_bytes(request.body));
  if (!written) return fail("write emoji asset cache file failed: {}", written.error().message);
  auto meta = write_emoji_asset_meta(request.pack_dir, request.key, request.meta);
  // Without its side file the asset would be a hit for any hash asked later, so it goes too.
  if (!meta) (void)remove_cached_files_of_key(request.pack_dir, request.key);
  // Carries the side file's own error, as the outcome of the removal above is dropped.
  return meta;
}

// A side file that is missing or unreadable counts as four empty texts, so that file is a hit.
bool is_hit(const EmojiAssetMeta& stored, std::string_view hash, std::string_view address) {
  // With a requested hash the address is not consulted: a stored "a1" matches only "a1", while an
  // empty stored hash matches whatever is asked.
  if (!hash.empty()) return stored.hash.empty() || stored.hash == hash;
  // Side files of earlier builds hold the address as it was given.
  return text::is_blank(stored.source_url) || stored.source_url == address ||
         stored.source_url == address_for_storage(address);
}

// Both callers hold the key's files lock across this call. The job captures copies, so it does not
// depend on the caller's references.
Status spawn_cleanup(shell::AsyncRuntime& runtime, const std::filesystem::path& pack_dir,
                     const std::string& key) {
  return run_blocking(runtime, "spawn emoji cache cleanup",
                      [pack_dir, key] { return remove_cached_files_of_key(pack_dir, key); });
}

}  // namespace

Result<CachedEmojiAsset> cache_emoji_asset(const AppDataDirs& dirs, shell::AsyncRuntime& runtime,
                                           const CacheAssetRequest& request,
                                           const net::PeerRoutes& routes) {
  const Clock::time_point start = Clock::now();
  const std::string address(text::trim(request.remote_url));
  // An address of blanks only trims to nothing and is refused before a folder is made.
  if (address.empty()) return fail("remote_url is required");
  const std::string key = sanitize_cache_segment(request.asset_id, kDefaultAssetKey);
  auto pack_dir = emoji_pack_dir(dirs, request.pack_id);
  if (!pack_dir) return std::unexpected(pack_dir.error());
  // An absent hash and a blank one both become empty, which makes is_hit compare addresses
  // instead.
  const std::string hash(text::trim(request.hash.value_or("")));
  const std::string logged_asset(text::trim(request.asset_id));
  const std::string logged_pack = request.pack_id.value_or("");
  EmojiCacheCounters& counters = emoji_cache_counters();

  // A second call for this key waits here, on its own thread, until the first has stored it.
  KeyLock downloading(*pack_dir, key, KeyRole::Download);
  {
    // Taken inside the download lock and released before the transfer, so a lookup that needs only
    // the files lock does not wait for the network.
    KeyLock files(*pack_dir, key, KeyRole::Files);
    if (OptionalPath existing = find_asset_file_in_dir(*pack_dir, key)) {
      // The optional is kept beside its defaulted copy, because the soundness check is told
      // whether a side file could be read.
      const std::optional<EmojiAssetMeta> meta = read_emoji_asset_meta(*pack_dir, key);
      const EmojiAssetMeta stored = meta.value_or(EmojiAssetMeta{});
      // A file cut or damaged since it was stored is fetched again.
      auto sound = run_blocking(
          runtime, "spawn emoji preview resolve",
          [file = *existing, meta]() -> Result<bool> { return is_sound_cached_asset(file, meta); });
      if (!sound) return std::unexpected(sound.error());
      if (*sound && is_hit(stored, hash, address)) {
        // Resolved only after the file has passed as a hit, so no preview is made from a file that
        // is about to be removed.
        auto preview = run_blocking(runtime, "spawn emoji preview resolve",
                                    [dir = *pack_dir, key, file = *existing] {
                                      return resolve_emoji_preview(dir, key, file);
                                    });
        if (!preview) return std::unexpected(preview.error());
        std::uint64_t hits = raise(counters.hits);
        log_emoji_cache_event(
            "cache-hit",
            fmt::format("assetId={} packId={} elapsed={}ms totalHits={} path={}", logged_asset,
                        logged_pack, elapsed_ms(start), hits, path_text(*existing)));
        return CachedEmojiAsset{*existing, *preview};
      }
      // Unsound or outdated files go before the download, so a download that then fails has no
      // older asset to fall back on.
      if (auto cleaned = spawn_cleanup(runtime, *pack_dir, key); !cleaned) {
        return std::unexpected(cleaned.error());
      }
    }
  }

  const Clock::time_point download_start = Clock::now();
  auto downloaded = download_emoji_asset(address, routes);
  if (!downloaded) return std::unexpected(downloaded.error());
  // A body that is no picture although its asset type names one is not stored.
  if (asset_type_promises_raster(request.asset_type.value_or("")) &&
      !has_raster_signature(as_bytes(downloaded->body))) {
    // Refused before the download counter is raised and before anything of the new body is
    // written.
    return fail("read emoji asset bytes failed: the body is not an image");
  }
  std::uint64_t downloads = raise(counters.downloads);
  log_emoji_cache_event(
      "download",
      fmt::format("assetId={} packId={} bytes={} downloadElapsed={}ms totalDownloads={} url={}",
                  logged_asset, logged_pack, downloaded->body.size(), elapsed_ms(download_start),
                  downloads, address_for_log(address)));

  const std::string extension =
      choose_asset_extension(address, downloaded->content_type, request.asset_type.value_or(""));
  const std::filesystem::path asset_path = *pack_dir / fmt::format("{}.{}", key, extension);
  // Held to the end of the call, so other holders of this lock see the old set of files or the new
  // one, not a step in between.
  KeyLock files(*pack_dir, key, KeyRole::Files);
  // The files lock was free during the download, and a leftover under another extension, such as
  // key.gif beside a new key.png, would not be replaced by the rename.
  if (auto cleaned = spawn_cleanup(runtime, *pack_dir, key); !cleaned) {
    return std::unexpected(cleaned.error());
  }

  const Clock::time_point write_start = Clock::now();
  // The job gets its own copy of the body, because the original is moved into the write request
  // below.
  auto preview = run_blocking(runtime, "spawn emoji preview generation",
                              [dir = *pack_dir, key, body = downloaded->body] {
                                return write_emoji_preview_png(dir, key, as_bytes(body));
                              });
  // Only an error ends the call. An empty preview is accepted, and the side file then records an
  // empty preview name.
  if (!preview) return std::unexpected(preview.error());

  std::string file_name = asset_path.filename().string();
  // Read now because the initializer below moves the body out before it fills in the side file's
  // fields.
  const std::uint64_t byte_size = downloaded->body.size();
  WriteRequest write{
      .asset_path = asset_path,
      .body = std::move(downloaded->body),
      .pack_dir = *pack_dir,
      .key = key,
      .meta = {.hash = hash,
               .source_url = address_for_storage(address),
               .file_name = text::is_valid_utf8(file_name) ? file_name : std::string(),
               .preview_file_name = *preview ? preview_file_name(key) : std::string(),
               .byte_size = byte_size},
  };
  auto written = run_blocking(runtime, "spawn emoji cache write",
                              [write = std::move(write)] { return write_emoji_asset_job(write); });
  if (!written) return std::unexpected(written.error());

  // Counted only once both the asset and its side file are stored.
  std::uint64_t writes = raise(counters.writes);
  log_emoji_cache_event(
      "write",
      fmt::format("assetId={} packId={} writeElapsed={}ms totalWrites={} totalElapsed={}ms path={}",
                  logged_asset, logged_pack, elapsed_ms(write_start), writes, elapsed_ms(start),
                  path_text(asset_path)));
  return CachedEmojiAsset{asset_path, *preview};
}

}  // namespace velm::emoji_cache
