/*
 * Hands out one shared mutex per pack folder, key and role within the process. Callers own the
 * mutexes and the table only refers to them, so an entry expires when its last holder lets go, and
 * a later call sweeps it out.
 */
#include "emoji_cache/key_locks.h"

#include <map>
#include <string>

namespace velm::emoji_cache {
namespace {

// Entries are weak so that the table does not keep one mutex per key ever seen.
struct LockTable {
  std::mutex mutex;
  std::map<std::string, std::weak_ptr<std::mutex>, std::less<>> locks;
};

LockTable& lock_table() {
  static LockTable table;
  return table;
}

}  // namespace

std::shared_ptr<std::mutex> key_mutex(const std::filesystem::path& pack_dir, std::string_view key,
                                      KeyRole role) {
  std::string name(1, role == KeyRole::Download ? 'D' : 'F');
  name += pack_dir.lexically_normal().string();
  // A path holds no NUL, so folder and key cannot run together into another pair's name.
  name.push_back('\0');
  name.append(key);
  LockTable& table = lock_table();
  // Sweep, lookup and creation share this guard; otherwise two callers could each create a mutex
  // for the same name.
  std::lock_guard guard(table.mutex);
  std::erase_if(table.locks, [](const auto& entry) { return entry.second.expired(); });
  std::weak_ptr<std::mutex>& slot = table.locks[name];
  std::shared_ptr<std::mutex> mutex = slot.lock();
  if (!mutex) {
    mutex = std::make_shared<std::mutex>();
    slot = mutex;
  }
  return mutex;
}

// mutex_ is declared before lock_, so it is set when lock_ locks it and is released only after
// lock_ has unlocked.
KeyLock::KeyLock(const std::filesystem::path& pack_dir, std::string_view key, KeyRole role)
    : mutex_(key_mutex(pack_dir, key, role)), lock_(*mutex_) {}

}  // namespace velm::emoji_cache
