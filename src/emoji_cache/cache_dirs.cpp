/*
 * Finds the cache's root folder and a pack's folder beneath it, creating them as needed before
 * their paths are returned. The pack lookup starts from the root lookup and passes its errors on
 * unchanged.
 */
#include "emoji_cache/cache_dirs.h"

#include <system_error>

#include "emoji_cache/private_folders.h"
#include "emoji_cache/segment.h"

namespace velm::emoji_cache {

Result<std::filesystem::path> emoji_cache_root(const AppDataDirs& dirs) {
  Result<std::filesystem::path> base = dirs.local();
  if (!base) {
    base = dirs.roaming();
    // By now the local folder's error has been overwritten, so when both fail only the roaming one
    // is reported.
    if (!base) return fail("resolve emoji cache dir failed: {}", base.error().message);
  }
  std::filesystem::path root = *base / "emoji";
  if (std::error_code error = make_private_folders(root))
    return fail("create emoji cache dir failed: {}", error.message());
  tighten_cache_tree_once(root);
  return root;
}

Result<std::filesystem::path> emoji_pack_dir(const AppDataDirs& dirs,
                                             const std::optional<std::string>& pack_id) {
  auto root = emoji_cache_root(dirs);
  if (!root) return root;
  std::filesystem::path pack =
      *root / sanitize_cache_segment(pack_id.value_or(""), kDefaultPackSegment);
  if (std::error_code error = make_private_folders(pack))
    return fail("create pack emoji cache dir failed: {}", error.message());
  return pack;
}

}  // namespace velm::emoji_cache
