#pragma once

#include <compare>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace velm::emoji_cache {

// An asset file as it stands on disk: a rewritten file gets another stamp.
struct FileStamp {
  std::filesystem::path path;
  std::uintmax_t size = 0;
  std::filesystem::file_time_type modified;

  static std::optional<FileStamp> of(const std::filesystem::path& path);
  auto operator<=>(const FileStamp&) const = default;
};

// Asset files that gave no preview in this run, so that a file decoding fails on (or refuses)
// is not decoded again at each resolve. Shared by the pool threads.
class UndecodableFiles {
 public:
  // Far more than the stickers a user sees in a run; past it the oldest half is forgotten.
  static constexpr std::size_t kMaxRemembered = 4096;

  bool contains(const FileStamp& stamp) const;
  void add(const FileStamp& stamp);

 private:
  mutable std::mutex mutex_;
  std::set<FileStamp> stamps_;
  std::vector<FileStamp> order_;
};

UndecodableFiles& undecodable_files();

}  // namespace velm::emoji_cache
