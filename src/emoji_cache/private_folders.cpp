#include "emoji_cache/private_folders.h"

#include <mutex>
#include <set>

namespace velm::emoji_cache {
namespace {

namespace fs = std::filesystem;

constexpr fs::perms kGroupAndOthers = fs::perms::group_all | fs::perms::others_all;

void tighten_cache_entry(const fs::path& path, const fs::file_status& status) {
  std::error_code ignored;
  if (fs::is_directory(status)) {
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace, ignored);
  } else if (fs::is_regular_file(status) && (status.permissions() & kGroupAndOthers) != fs::perms::none) {
    fs::permissions(path, kGroupAndOthers, fs::perm_options::remove, ignored);
  }
}

}  // namespace

std::error_code make_private_folders(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return error;
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
  return error;
}

void tighten_cache_tree_once(const fs::path& root) {
  static std::mutex mutex;
  static std::set<fs::path> tightened;
  {
    std::lock_guard lock(mutex);
    if (!tightened.insert(root).second) return;
  }
  std::error_code error;
  tighten_cache_entry(root, fs::symlink_status(root, error));
  for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied,
                                           error),
       end;
       !error && it != end; it.increment(error)) {
    tighten_cache_entry(it->path(), it->symlink_status(error));
  }
}

}  // namespace velm::emoji_cache
