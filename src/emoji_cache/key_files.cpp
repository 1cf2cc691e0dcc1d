/*
 * Decides which file names belong to a cache key, builds the names of its metadata, preview and
 * partial files, and searches directories for its asset file. The searches pass each regular file
 * to is_asset_file_of_key, so the naming rules are kept in one place. Listing failures inside the
 * walks count as no match; find_cached_emoji_asset returns an error only when the root or pack
 * folder cannot be obtained.
 */
#include "emoji_cache/key_files.h"

#include <atomic>
#include <system_error>

#include <fmt/format.h>
#include <unistd.h>

#include "emoji_cache/segment.h"
#include "emoji_cache/unicode_text.h"

namespace velm::emoji_cache {
namespace {

constexpr std::string_view kMetaSuffix = ".meta.json";
constexpr std::string_view kPreviewInfix = ".preview.";
constexpr std::string_view kPartialPrefix = ".partial-";

// The last component as UTF-8 text, or nothing when there is none or it is not valid.
std::optional<std::string> file_name_text(const std::filesystem::path& path) {
  std::string name = path.filename().string();
  if (name.empty() || !text::is_valid_utf8(name)) return std::nullopt;
  return name;
}

// Refusing dots is what keeps keys apart: for key "a", the file "a.b.png" leaves "b.png", which is
// not an extension.
bool is_extension(std::string_view rest) {
  return !rest.empty() && rest.find('.') == std::string_view::npos;
}

// The error_code overload keeps a failed status query, such as for an entry removed during the
// walk, from throwing; the entry then counts as no file.
bool is_file(const std::filesystem::directory_entry& entry) {
  std::error_code error;
  return entry.is_regular_file(error) && !error;
}

bool is_directory(const std::filesystem::directory_entry& entry) {
  std::error_code error;
  return entry.is_directory(error) && !error;
}

// Calls visit(entry) for each readable entry; a directory that cannot be listed has none.
// Stops early when visit answers true.
template <class Visit>
bool any_entry(const std::filesystem::path& dir, Visit visit) {
  std::error_code error;
  std::filesystem::directory_iterator it(dir, error);
  if (error) return false;
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) return false;
    if (visit(*it)) return true;
  }
  return false;
}

}  // namespace

bool is_asset_file_of_key(const std::filesystem::path& path, std::string_view key) {
  auto name = file_name_text(path);
  if (!name) return false;
  std::string_view view = *name;
  // Needed ahead of the extension test: for key "a.meta", the name "a.meta.json" would leave
  // "json" and pass as an asset.
  if (view.ends_with(kMetaSuffix)) return false;
  // A dotted key's bare name reads as a shorter key's file: "a.png" belongs to key "a".
  if (view == key) return key.find('.') == std::string_view::npos;
  if (!view.starts_with(key) || view.size() <= key.size() || view[key.size()] != '.') return false;
  std::string_view rest = view.substr(key.size() + 1);
  // The dot after the key is already cut off, so the infix is compared without its own:
  // "a.preview.png" leaves "preview.png" here.
  if (rest.starts_with(kPreviewInfix.substr(1))) return false;
  return is_extension(rest);
}

bool is_preview_file_of_key(const std::filesystem::path& path, std::string_view key) {
  auto name = file_name_text(path);
  if (!name) return false;
  std::string_view view = *name;
  if (!view.starts_with(key)) return false;
  std::string_view rest = view.substr(key.size());
  if (!rest.starts_with(kPreviewInfix)) return false;
  return is_extension(rest.substr(kPreviewInfix.size()));
}

std::string meta_file_name(std::string_view key) { return fmt::format("{}.meta.json", key); }

std::string preview_file_name(std::string_view key) { return fmt::format("{}.preview.png", key); }

bool is_partial_file_name(std::string_view name) { return name.starts_with(kPartialPrefix); }

// The process id separates processes and the atomic counter separates calls within one, so two
// writers of the same target get different names. In process 812 the third call, for "a.png",
// gives ".partial-812-2-a.png". The file sits in the target's own directory.
std::filesystem::path partial_path_for(const std::filesystem::path& target) {
  static std::atomic<unsigned long long> next{0};
  return target.parent_path() / fmt::format("{}{}-{}-{}", kPartialPrefix, ::getpid(),
                                            next.fetch_add(1), target.filename().string());
}

std::optional<std::filesystem::path> find_asset_file_in_dir(const std::filesystem::path& dir,
                                                            std::string_view key) {
  std::optional<std::filesystem::path> found;
  any_entry(dir, [&](const std::filesystem::directory_entry& entry) {
    if (!is_file(entry) || !is_asset_file_of_key(entry.path(), key)) return false;
    found = entry.path();
    return true;
  });
  return found;
}

Result<std::optional<std::filesystem::path>> find_cached_emoji_asset(
    const AppDataDirs& dirs, const std::optional<std::string>& pack_id, std::string_view asset_id) {
  // The key must be sanitized before any lookup, since the name tests compare it with file names
  // literally.
  std::string key = sanitize_cache_segment(asset_id, kDefaultAssetKey);
  if (pack_id) {
    auto pack = emoji_pack_dir(dirs, pack_id);
    if (!pack) return std::unexpected(pack.error());
    // A miss in the given pack is not final; the search goes on through the whole root.
    if (auto found = find_asset_file_in_dir(*pack, key)) return found;
  }
  auto root = emoji_cache_root(dirs);
  if (!root) return std::unexpected(root.error());
  std::optional<std::filesystem::path> found;
  any_entry(*root, [&](const std::filesystem::directory_entry& pack) {
    if (!is_directory(pack)) return false;
    // Files directly in a pack folder win over those in its subfolders. The result is written to
    // the outer variable, and answering true ends the walk.
    found = find_asset_file_in_dir(pack.path(), key);
    if (found) return true;
    // The inner walk's answer is passed on as the outer one's, so a hit one level down stops both.
    return any_entry(pack.path(), [&](const std::filesystem::directory_entry& inner) {
      if (!is_directory(inner)) return false;
      found = find_asset_file_in_dir(inner.path(), key);
      return found.has_value();
    });
  });
  // A key with no file is a success that holds an empty optional, not an error.
  return found;
}

}  // namespace velm::emoji_cache
