/*
 * Opens files and makes folders below a scope folder by holding a descriptor for each folder on
 * the way and resolving just one name against it at a time. walk_below yields the parent's
 * descriptor, and the two public functions then act on the last name inside it. Because no step
 * looks up a longer path again, renaming or swapping a folder already passed cannot redirect the
 * rest of the walk. Failures carry errno, or are marked as a link.
 */
#include "shell/files_below.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace velm::shell {
namespace {

namespace fs = std::filesystem;

std::unexpected<BelowFailure> below_failure(int error_number) {
  return std::unexpected(BelowFailure{.link = false, .error_number = error_number});
}

std::unexpected<BelowFailure> link_failure() {
  return std::unexpected(BelowFailure{.link = true, .error_number = ELOOP});
}

bool is_link_at(int folder, const char* name) {
  struct stat status {};
  return ::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode);
}

// The failure of an open or mkdir of `name` in `folder` that failed with `error_number`.
std::unexpected<BelowFailure> below_failure_at(int folder, const char* name, int error_number) {
  // errno alone does not tell: opening a link with O_DIRECTORY and O_NOFOLLOW can give ENOTDIR,
  // and mkdirat on one gives EEXIST, so the name itself is looked at too.
  if (error_number == ELOOP || is_link_at(folder, name)) return link_failure();
  return below_failure(error_number);
}

BelowResult<UniqueFd> open_folder_in(int folder, const char* name, bool create) {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  UniqueFd opened(::openat(folder, name, kFlags));
  if (opened) return opened;
  int error_number = errno;
  if (error_number == ENOENT && create) {
    // EEXIST is accepted because another process may have made the folder since the failed open.
    if (::mkdirat(folder, name, 0777) != 0 && errno != EEXIST) return below_failure_at(folder, name, errno);
    // Opened again without following: a link swapped in after the mkdir is refused here.
    opened.reset(::openat(folder, name, kFlags));
    if (opened) return opened;
    error_number = errno;
  }
  return below_failure_at(folder, name, error_number);
}

// The folder `below` inside `folder`, every step taken without following a link.
BelowResult<UniqueFd> walk_below(const fs::path& folder, const fs::path& below, bool create) {
  // Only the scope folder itself is opened without O_NOFOLLOW, so links in its own path are
  // followed.
  UniqueFd current(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!current) return below_failure(errno);
  for (const fs::path& part : below) {
    if (part.empty() || part == ".") continue;
    if (part == "..") return below_failure(EINVAL);
    auto next = open_folder_in(current.get(), part.c_str(), create);
    if (!next) return std::unexpected(next.error());
    current = std::move(*next);
  }
  return current;
}

}  // namespace

BelowResult<UniqueFd> open_below(const ScopedPath& at, int flags, mode_t mode) {
  // For a single name such as "f" the parent path is empty, and the walk returns the scope folder
  // itself.
  auto parent = walk_below(at.folder, at.below.parent_path(), false);
  if (!parent) return std::unexpected(parent.error());
  const fs::path name = at.below.filename();
  // O_NOFOLLOW covers just the last component, which is why the parents are walked beforehand.
  UniqueFd file(::openat(parent->get(), name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!file) return below_failure_at(parent->get(), name.c_str(), errno);
  return file;
}

BelowResult<void> make_folder_below(const ScopedPath& at, bool recursive) {
  // Without `recursive` a missing parent ends the walk with ENOENT.
  auto parent = walk_below(at.folder, at.below.parent_path(), recursive);
  if (!parent) return std::unexpected(parent.error());
  const fs::path name = at.below.filename();
  if (::mkdirat(parent->get(), name.c_str(), 0777) == 0) return {};
  // Saved at once, as the fstatat below may overwrite errno.
  const int error_number = errno;
  struct stat status {};
  if (error_number == EEXIST &&
      ::fstatat(parent->get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(status.st_mode)) return link_failure();
    // Something else under that name, such as a regular file, falls through and is reported as
    // EEXIST.
    if (S_ISDIR(status.st_mode)) return {};
  }
  return below_failure(error_number);
}

}  // namespace velm::shell
