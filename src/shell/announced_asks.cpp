/*
 * Keeps a short queue of announced permission requests, oldest first, under one mutex; a matching
 * request uses up one entry.
 */
#include "shell/announced_asks.h"

#include <algorithm>

namespace velm::shell {

void AnnouncedAsks::announce(std::uint64_t id, std::set<std::string> kinds) {
  std::lock_guard lock(mutex_);
  // At the limit the oldest announcement gives way to the new one.
  if (pending_.size() == kMaxPending) pending_.pop_front();
  pending_.push_back(Announcement{id, std::move(kinds)});
}

void AnnouncedAsks::withdraw(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  std::erase_if(pending_, [id](const Announcement& a) { return a.id == id; });
}

bool AnnouncedAsks::take(const std::vector<std::string>& kinds) {
  std::lock_guard lock(mutex_);
  auto covering = std::ranges::find_if(pending_, [&](const Announcement& a) {
    return std::ranges::all_of(kinds, [&](const std::string& kind) { return a.kinds.contains(kind); });
  });
  // all_of holds for an empty list, so without the first test an empty request would use up the
  // oldest announcement.
  if (kinds.empty() || covering == pending_.end()) return false;
  pending_.erase(covering);
  return true;
}

}  // namespace velm::shell
