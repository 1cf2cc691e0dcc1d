#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "remembered_accounts/secret_protector.h"
#include "remembered_accounts/store_notices.h"
#include "shell/app.h"
#include "shell/result.h"

namespace velm::remembered_accounts {

// What every store operation reaches outside itself. The application gives the real ones;
// tests give folders and protectors that fail.
struct StoreEnv {
  // The application data folder (roaming folder joined with the identifier).
  std::function<Result<std::filesystem::path>()> data_dir;
  // The user's data protection, keyed under the resolved data folder.
  std::function<std::unique_ptr<SecretProtector>(const std::filesystem::path& data_dir)> protector;
  // Milliseconds since the Unix epoch.
  std::function<std::int64_t()> now_ms;
  // Where damaged files and unusable keys are told; none tells nothing.
  StoreNotices* notices = nullptr;
};

// The wall clock in whole milliseconds since the Unix epoch; 0 before 1970.
std::int64_t wall_clock_ms();

// The key-file protector under the data folder.
std::unique_ptr<SecretProtector> user_protector(const std::filesystem::path& data_dir);

// The application's folder, the user's protector, the wall clock and the application's notice
// board (when it has one). The application must outlive the value.
StoreEnv store_env_for(const shell::App& app);

}  // namespace velm::remembered_accounts
