/*
 * Matches paths against allowed and denied entries, component by component, after symbolic links
 * are resolved. Entries are resolved when stored and check resolves each candidate the same way,
 * so both sides compare in one form. admit runs check first, then splits the path as written at an
 * entry's folder, giving the two pieces that files_below.h opens without following links. mutex_
 * guards the lists, since add_picked can extend the allowed one later.
 */
#include "shell/file_scope.h"

#include <algorithm>
#include <optional>
#include <system_error>

namespace velm::shell {

namespace fs = std::filesystem;

namespace {

// A trailing separator leaves an empty last component; the path without it.
fs::path without_trailing_separator(fs::path path) {
  // "/a/b/" has an empty last component and becomes "/a/b"; "/" is its own root path and stays.
  if (!path.has_filename() && path.has_parent_path() && path != path.root_path()) {
    return path.parent_path();
  }
  return path;
}

// The rest of `candidate` after `base`, compared by whole components; none when `candidate`
// does not begin with `base`.
std::optional<fs::path> rest_after(const fs::path& base, const fs::path& candidate) {
  auto it = candidate.begin();
  for (const fs::path& part : base) {
    if (it == candidate.end() || *it != part) return std::nullopt;
    ++it;
  }
  // Equal paths leave an empty rest, which is not the same as no value; "/a" and "/a/b/c" leave
  // "b/c".
  fs::path rest;
  for (; it != candidate.end(); ++it) rest /= *it;
  return rest;
}

}  // namespace

Result<fs::path> normalize_for_scope(const fs::path& path) {
  if (path.empty() || !path.is_absolute()) return fail("relative path");
  // Looked for before lexically_normal, which would fold "/a/link/../b" into "/a/b" whatever the
  // link points to.
  for (const auto& component : path) {
    if (component == "..") return fail("parent component");
  }
  std::error_code error;
  fs::path resolved = fs::weakly_canonical(path.lexically_normal(), error);
  if (error) return fail(error.message());
  // weakly_canonical keeps a trailing separator as an empty last component; drop it.
  return without_trailing_separator(std::move(resolved));
}

FileScope::FileScope(std::vector<Entry> allow, std::vector<Entry> deny) {
  for (auto* list : {&allow, &deny}) {
    for (Entry& entry : *list) {
      // Taken before entry.path is overwritten; an entry that cannot be normalised keeps its path
      // as configured.
      entry.given = without_trailing_separator(entry.path.lexically_normal());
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
  allow_.push_back(Entry{*normal, recursive, without_trailing_separator(path.lexically_normal())});
}

bool FileScope::covers(const Entry& entry, const fs::path& candidate) {
  auto base = entry.path.begin();
  auto base_end = entry.path.end();
  auto it = candidate.begin();
  for (; base != base_end; ++base, ++it) {
    if (it == candidate.end() || *it != *base) return false;
  }
  // The whole entry matched, so a longer candidate lies below it and needs a recursive entry.
  return it == candidate.end() || entry.recursive;
}

Result<fs::path> FileScope::check(const std::string& path) const {
  auto normal = normalize_for_scope(fs::path(path));
  if (!normal) return fail("forbidden path: {}", path);
  std::lock_guard lock(mutex_);
  bool denied = std::ranges::any_of(deny_, [&](const Entry& e) { return covers(e, *normal); });
  bool allowed = std::ranges::any_of(allow_, [&](const Entry& e) { return covers(e, *normal); });
  // A matching deny entry wins over every allow entry, and a path that no entry covers is refused.
  if (denied || !allowed) return fail("forbidden path: {}", path);
  return *normal;
}

Result<ScopedPath> FileScope::admit(const std::string& path) const {
  auto normal = check(path);
  if (!normal) return std::unexpected(normal.error());
  const fs::path written = without_trailing_separator(fs::path(path).lexically_normal());
  // check has released the mutex by now; locking a std::mutex twice in one thread is undefined.
  std::lock_guard lock(mutex_);
  for (const Entry& entry : allow_) {
    if (!covers(entry, *normal)) continue;
    // If "/u/in" was configured and links to "/data/in", both "/u/in/f" and "/data/in/f" split
    // here, each at the folder it was written with.
    for (const fs::path& base : {entry.path, entry.given}) {
      auto rest = rest_after(base, written);
      if (!rest) continue;
      if (!rest->empty() && entry.recursive) return ScopedPath{base, *rest};
      // Exactly the entry's own path: what was checked is its resolved form.
      if (rest->empty()) return ScopedPath{entry.path.parent_path(), entry.path.filename()};
    }
  }
  return fail("forbidden path: {}", path);
}

}  // namespace velm::shell
