#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>

namespace velm::emoji_cache {

// Holds the process-wide lock of one pack folder and key for as long as it lives, so two calls
// for one key cannot interleave their clean-ups, downloads and writes.
class KeyLock {
 public:
  KeyLock(const std::filesystem::path& pack_dir, std::string_view key);
  KeyLock(const KeyLock&) = delete;
  KeyLock& operator=(const KeyLock&) = delete;

 private:
  std::shared_ptr<std::mutex> mutex_;
  std::unique_lock<std::mutex> lock_;
};

// The mutex of one pack folder and key, shared by every holder while any holds it.
std::shared_ptr<std::mutex> key_mutex(const std::filesystem::path& pack_dir, std::string_view key);

}  // namespace velm::emoji_cache
