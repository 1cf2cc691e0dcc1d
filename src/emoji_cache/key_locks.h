#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>

namespace velm::emoji_cache {

// What a key's lock guards. A caching call holds Download for its whole run, so a second call
// for the key waits for the first instead of fetching again; each step on the key's files
// (lookups, previews, clean-ups, writes) holds Files, which is never held across a download,
// so lookups wait only for file work.
enum class KeyRole { Download, Files };

// Holds the process-wide lock of one pack folder, key and role for as long as it lives.
class KeyLock {
 public:
  KeyLock(const std::filesystem::path& pack_dir, std::string_view key, KeyRole role);
  KeyLock(const KeyLock&) = delete;
  KeyLock& operator=(const KeyLock&) = delete;

 private:
  std::shared_ptr<std::mutex> mutex_;
  std::unique_lock<std::mutex> lock_;
};

// The mutex of one pack folder, key and role, shared by every holder while any holds it.
std::shared_ptr<std::mutex> key_mutex(const std::filesystem::path& pack_dir, std::string_view key,
                                      KeyRole role);

}  // namespace velm::emoji_cache
