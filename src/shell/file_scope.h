#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "shell/files_below.h"
#include "shell/result.h"

namespace velm::shell {

// The folders and files the file module may touch. Paths are normalised before matching
// (absolute, no ".." component, symlinks of the existing part resolved) and compared by whole
// components, so "…/id-evil" is not inside "…/id".
class FileScope {
 public:
  struct Entry {
    std::filesystem::path path;
    bool recursive = false;  // the folder and everything below it, or exactly this path
    std::filesystem::path given = {};  // the path as configured, before links were resolved
  };

  FileScope() = default;
  explicit FileScope(std::vector<Entry> allow, std::vector<Entry> deny = {});

  // Paths the user picked in a dialog; admitted until the program ends.
  void add_picked(const std::filesystem::path& path, bool recursive);

  // Answers the normalised path, or fails with "forbidden path: {path}".
  Result<std::filesystem::path> check(const std::string& path) const;

  // Admits the path as check does and splits it at the folder of the entry that admitted it,
  // for opening without following links (files_below.h). The path is taken as written: one
  // that reaches that folder only through a link is refused with "forbidden path: {path}".
  Result<ScopedPath> admit(const std::string& path) const;

 private:
  static bool covers(const Entry& entry, const std::filesystem::path& candidate);

  mutable std::mutex mutex_;
  std::vector<Entry> allow_;
  std::vector<Entry> deny_;
};

// Normalises a path for scope checks; fails (with no text) when it is relative or names "..".
Result<std::filesystem::path> normalize_for_scope(const std::filesystem::path& path);

}  // namespace velm::shell
