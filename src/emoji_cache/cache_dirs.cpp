#include "emoji_cache/cache_dirs.h"

#include <system_error>

#include "emoji_cache/segment.h"

namespace velm::emoji_cache {

Result<std::filesystem::path> emoji_cache_root(const AppDataDirs& dirs) {
  Result<std::filesystem::path> base = dirs.local();
  if (!base) {
    base = dirs.roaming();
    if (!base) return fail("resolve emoji cache dir failed: {}", base.error().message);
  }
  std::filesystem::path root = *base / "emoji";
  std::error_code error;
  std::filesystem::create_directories(root, error);
  if (error) return fail("create emoji cache dir failed: {}", error.message());
  return root;
}

Result<std::filesystem::path> emoji_pack_dir(const AppDataDirs& dirs,
                                             const std::optional<std::string>& pack_id) {
  auto root = emoji_cache_root(dirs);
  if (!root) return root;
  std::filesystem::path pack =
      *root / sanitize_cache_segment(pack_id.value_or(""), kDefaultPackSegment);
  std::error_code error;
  std::filesystem::create_directories(pack, error);
  if (error) return fail("create pack emoji cache dir failed: {}", error.message());
  return pack;
}

}  // namespace velm::emoji_cache
