#pragma once

#include <filesystem>
#include <mutex>

#include "shell/app.h"
#include "shell/result.h"

namespace velm {

// This process's claim on the application data folder, so that a second instance started on
// the same folder knows it is not alone. Advisory: the second instance still runs. Managed
// state; the claim ends with it.
class DataFolderLock {
 public:
  DataFolderLock() = default;
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;
  ~DataFolderLock();

  // True when this process holds the folder now (or already did), false when another process
  // holds it. Fails when the folder cannot be opened.
  Result<bool> claim(const std::filesystem::path& folder);

 private:
  std::mutex mutex_;
  int fd_ = -1;
};

// When another running instance holds the application's data folder, tells the user once in
// a native message; the program goes on.
void warn_when_data_folder_shared(shell::App& app);

}  // namespace velm
