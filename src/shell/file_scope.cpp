#include "shell/file_scope.h"

#include <algorithm>
#include <system_error>

namespace velm::shell {

namespace fs = std::filesystem;

Result<fs::path> normalize_for_scope(const fs::path& path) {
  if (path.empty() || !path.is_absolute()) return fail("relative path");
  for (const auto& component : path) {
    if (component == "..") return fail("parent component");
  }
  std::error_code error;
  fs::path resolved = fs::weakly_canonical(path.lexically_normal(), error);
  if (error) return fail(error.message());
  // weakly_canonical keeps a trailing separator as an empty last component; drop it.
  if (!resolved.has_filename() && resolved.has_parent_path() && resolved != resolved.root_path()) {
    resolved = resolved.parent_path();
  }
  return resolved;
}

FileScope::FileScope(std::vector<Entry> allow, std::vector<Entry> deny) {
  for (auto* list : {&allow, &deny}) {
    for (Entry& entry : *list) {
      if (auto normal = normalize_for_scope(entry.path)) entry.path = *normal;
    }
  }
  allow_ = std::move(allow);
  deny_ = std::move(deny);
}

void FileScope::add_picked(const fs::path& path, bool recursive) {
  auto normal = normalize_for_scope(path);
  if (!normal) return;
  std::lock_guard lock(mutex_);
  allow_.push_back(Entry{*normal, recursive});
}

bool FileScope::covers(const Entry& entry, const fs::path& candidate) {
  auto base = entry.path.begin();
  auto base_end = entry.path.end();
  auto it = candidate.begin();
  for (; base != base_end; ++base, ++it) {
    if (it == candidate.end() || *it != *base) return false;
  }
  return it == candidate.end() || entry.recursive;
}

Result<fs::path> FileScope::check(const std::string& path) const {
  auto normal = normalize_for_scope(fs::path(path));
  if (!normal) return fail("forbidden path: {}", path);
  std::lock_guard lock(mutex_);
  bool denied = std::ranges::any_of(deny_, [&](const Entry& e) { return covers(e, *normal); });
  bool allowed = std::ranges::any_of(allow_, [&](const Entry& e) { return covers(e, *normal); });
  if (denied || !allowed) return fail("forbidden path: {}", path);
  return *normal;
}

}  // namespace velm::shell
