/*
 * Keeps the stamps twice under one mutex: in a set for lookup and in a vector for age, so the
 * oldest can be dropped.
 */
#include "emoji_cache/undecodable_files.h"

#include <system_error>

namespace velm::emoji_cache {

std::optional<FileStamp> FileStamp::of(const std::filesystem::path& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return std::nullopt;
  const std::filesystem::file_time_type modified = std::filesystem::last_write_time(path, error);
  if (error) return std::nullopt;
  return FileStamp{path, size, modified};
}

bool UndecodableFiles::contains(const FileStamp& stamp) const {
  std::lock_guard lock(mutex_);
  return stamps_.contains(stamp);
}

void UndecodableFiles::add(const FileStamp& stamp) {
  std::lock_guard lock(mutex_);
  // A repeated stamp stops here, so order_ never holds duplicates and matches the set.
  if (!stamps_.insert(stamp).second) return;
  order_.push_back(stamp);
  if (order_.size() <= kMaxRemembered) return;
  // The 4097th stamp gives 4097 / 2 = 2048, so 2048 old stamps go and 2049 stay.
  const auto kept_from = order_.begin() + static_cast<std::ptrdiff_t>(order_.size() / 2);
  for (auto it = order_.begin(); it != kept_from; ++it) stamps_.erase(*it);
  order_.erase(order_.begin(), kept_from);
}

UndecodableFiles& undecodable_files() {
  static UndecodableFiles files;
  return files;
}

}  // namespace velm::emoji_cache
