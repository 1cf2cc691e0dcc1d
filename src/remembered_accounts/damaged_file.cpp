/*
 * Renames a damaged file and its companions to a free, time-stamped name in the same folder. It
 * looks for a name whose companion names are free, moves the main file first and then each
 * companion. Renames refuse to replace, so a clash shows as EEXIST instead of overwriting
 * something.
 */
#include "remembered_accounts/damaged_file.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace velm::remembered_accounts {
namespace {

constexpr int kMaxNameTries = 100;

std::string utc_stamp(std::chrono::system_clock::time_point now) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  // tm_year counts from 1900 and tm_mon from 0: year 124, month 2, day 5 at 07:08:09 gives
  // "20240305-070809".
  return fmt::format("{:04}{:02}{:02}-{:02}{:02}{:02}", utc.tm_year + 1900, utc.tm_mon + 1,
                     utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
}

// 0, or the errno of a rename that refuses to replace.
int rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  // The kernel tests for the target and renames in one step, so a file appearing in between is not
  // lost.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  return errno;
}

std::filesystem::path with_suffix(std::filesystem::path path, std::string_view suffix) {
  path += std::string(suffix);
  return path;
}

}  // namespace

Result<std::filesystem::path> move_aside(const std::filesystem::path& file,
                                         std::chrono::system_clock::time_point now,
                                         std::span<const std::string_view> companion_suffixes) {
  const std::string base = file.filename().string() + ".damaged-" + utc_stamp(now);
  // The first try uses the bare name, the second adds "-2", and the last adds "-100".
  for (int attempt = 1; attempt <= kMaxNameTries; ++attempt) {
    auto aside = file.parent_path() / (attempt == 1 ? base : fmt::format("{}-{}", base, attempt));
    bool companion_taken = false;
    // Companion names are tested before anything moves. symlink_status does not follow links, so a
    // dangling link also counts as taken.
    for (std::string_view suffix : companion_suffixes) {
      std::error_code ignored;
      companion_taken = companion_taken || std::filesystem::exists(std::filesystem::symlink_status(
                                               with_suffix(aside, suffix), ignored));
    }
    if (companion_taken) continue;
    const int error = rename_no_replace(file, aside);
    if (error == EEXIST) continue;
    if (error != 0) {
      return fail("move {} aside failed: {} (os error {})", file.string(), std::strerror(error),
                  error);
    }
    for (std::string_view suffix : companion_suffixes) {
      // A journal left under the old name would be played back into the fresh file: one that
      // cannot move takes the file back, and the move fails.
      const int moved = rename_no_replace(with_suffix(file, suffix), with_suffix(aside, suffix));
      // ENOENT means there was no such companion, which is normal.
      if (moved == 0 || moved == ENOENT) continue;
      (void)rename_no_replace(aside, file);
      return fail("move {} aside failed: {} (os error {})", with_suffix(file, suffix).string(),
                  std::strerror(moved), moved);
    }
    return aside;
  }
  return fail("move {} aside failed: no free name beside it", file.string());
}

}  // namespace velm::remembered_accounts
