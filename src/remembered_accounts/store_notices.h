#pragma once

#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace velm::remembered_accounts {

// Something about the local store that the user must hear of: what happened and to which file.
struct StoreNotice {
  enum class Kind {
    // The database could not be read as one; it was moved aside to `path` and a fresh one made.
    DamagedStore,
    // The database's path is a folder or cannot be opened; `detail` holds the engine's text.
    UnreadableStore,
    // The key file was not a key; it was moved aside to `path` and a new key made.
    KeyReplaced,
    // A protected value could not be opened: the key file is gone or belongs to someone else.
    KeyUnusable,
    // Another running instance holds the data folder at `path`.
    SharedDataFolder,
  };

  Kind kind;
  std::string path;
  std::string detail;

  bool operator==(const StoreNotice&) const = default;
};

// The notices of one program run, each told once however often its cause is met again, and the
// database files already checked whole in this run. Thread-safe.
class StoreNotices {
 public:
  void post(StoreNotice notice);
  // The notices posted since the last take, oldest first.
  std::vector<StoreNotice> take();

  bool is_checked(const std::filesystem::path& db_file) const;
  void mark_checked(const std::filesystem::path& db_file);

 private:
  mutable std::mutex mutex_;
  std::vector<StoreNotice> pending_;
  std::set<std::tuple<StoreNotice::Kind, std::string>> told_;
  std::set<std::filesystem::path> checked_;
};

}  // namespace velm::remembered_accounts
