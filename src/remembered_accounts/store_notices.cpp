/*
 * One mutex guards the queue and both sets, so a notice is recorded as told and queued in one
 * step.
 */
#include "remembered_accounts/store_notices.h"

#include <utility>

namespace velm::remembered_accounts {

void StoreNotices::post(StoreNotice notice) {
  std::lock_guard lock(mutex_);
  // Kind and path stay recorded after a take, so a repeat is dropped even with another detail.
  if (!told_.emplace(notice.kind, notice.path).second) return;
  pending_.push_back(std::move(notice));
}

std::vector<StoreNotice> StoreNotices::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(pending_, {});
}

bool StoreNotices::is_checked(const std::filesystem::path& db_file) const {
  std::lock_guard lock(mutex_);
  return checked_.contains(db_file);
}

void StoreNotices::mark_checked(const std::filesystem::path& db_file) {
  std::lock_guard lock(mutex_);
  checked_.insert(db_file);
}

}  // namespace velm::remembered_accounts
