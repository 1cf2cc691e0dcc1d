/*
 * Turns emoji cache calls from the command layer into calls on the emoji_cache library, and their
 * outcomes into JSON. Each handler reads its arguments first and returns the first error it meets,
 * so a malformed call never reaches the cache. The handlers share data_dirs for the folders and
 * answer for the result.
 */
#include "lib/commands/emoji_commands.h"

#include "emoji_cache/cache_asset.h"
#include "emoji_cache/cache_lookup.h"
#include "emoji_cache/cache_stats.h"
#include "lib/commands/peer_reach_of.h"

namespace velm::commands {
namespace {

// The folders are looked up only when the lambdas are called. They hold the App by reference, so
// the returned value must not outlive it.
emoji_cache::AppDataDirs data_dirs(shell::App& app) {
  return {.local = [&app] { return app.app_local_data_dir(); },
          .roaming = [&app] { return app.app_data_dir(); }};
}

// An error passes through unchanged. The qualified to_json is looked up here, so a new T needs an
// overload declared in the headers above.
template <class T>
Result<Json> answer(Result<T> outcome) {
  if (!outcome) return std::unexpected(outcome.error());
  return emoji_cache::to_json(*outcome);
}

}  // namespace

Result<Json> get_emoji_cache_stats(const CommandCall& call) {
  if (auto user = call.args.optional_text("userId"); !user) return std::unexpected(user.error());
  return answer(emoji_cache::get_emoji_cache_stats(data_dirs(call.app)));
}

// packId, hash and assetType are optional; the other arguments must be present even though the
// user id is then dropped.
Result<Json> cache_emoji_asset(const CommandCall& call) {
  if (auto user = call.args.text("userId"); !user) return std::unexpected(user.error());
  auto pack_id = call.args.optional_text("packId");
  if (!pack_id) return std::unexpected(pack_id.error());
  auto asset_id = call.args.text("assetId");
  if (!asset_id) return std::unexpected(asset_id.error());
  auto remote_url = call.args.text("remoteUrl");
  if (!remote_url) return std::unexpected(remote_url.error());
  auto hash = call.args.optional_text("hash");
  if (!hash) return std::unexpected(hash.error());
  auto asset_type = call.args.optional_text("assetType");
  if (!asset_type) return std::unexpected(asset_type.error());
  emoji_cache::CacheAssetRequest request{
      .pack_id = std::move(*pack_id),
      .asset_id = std::move(*asset_id),
      .remote_url = std::move(*remote_url),
      .hash = std::move(*hash),
      .asset_type = std::move(*asset_type),
  };
  // The address comes from the caller, so the download is held to the sticker routes: the
  // application's peer reach plus the configured services' own origins.
  return answer(emoji_cache::cache_emoji_asset(data_dirs(call.app), call.app.runtime(), request,
                                               sticker_routes_of(call.app)));
}

Result<Json> resolve_cached_emoji_asset(const CommandCall& call) {
  if (auto user = call.args.text("userId"); !user) return std::unexpected(user.error());
  auto pack_id = call.args.optional_text("packId");
  if (!pack_id) return std::unexpected(pack_id.error());
  auto asset_id = call.args.text("assetId");
  if (!asset_id) return std::unexpected(asset_id.error());
  // No routes are handed over here, unlike when an asset is cached.
  return answer(emoji_cache::resolve_cached_emoji_asset(data_dirs(call.app), call.app.runtime(),
                                                        *pack_id, *asset_id));
}

Result<Json> clear_emoji_cache(const CommandCall& call) {
  if (auto user = call.args.optional_text("userId"); !user) return std::unexpected(user.error());
  return answer(emoji_cache::clear_emoji_cache(data_dirs(call.app), call.app.runtime()));
}

}  // namespace velm::commands
