/*
 * Supplies the real clock, data folder and key-file protector that the store operations reach
 * through StoreEnv.
 */
#include "remembered_accounts/store_env.h"

#include <chrono>

#include "remembered_accounts/key_file_protector.h"

namespace velm::remembered_accounts {

std::int64_t wall_clock_ms() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  // The cast drops fractions, so 1500.9 ms gives 1500; negative times become 0.
  return ms < 0 ? 0 : static_cast<std::int64_t>(ms);
}

std::unique_ptr<SecretProtector> user_protector(const std::filesystem::path& data_dir) {
  return std::make_unique<KeyFileProtector>(data_dir / kKeyFileName);
}

// The folder is looked up at each data_dir call, through a reference to app. The board pointer is
// fetched once and shared by the protector and the environment.
StoreEnv store_env_for(const shell::App& app) {
  StoreNotices* notices = app.state<StoreNotices>();
  return StoreEnv{
      .data_dir = [&app] { return app.app_data_dir(); },
      .protector =
          [notices](const std::filesystem::path& data_dir) -> std::unique_ptr<SecretProtector> {
        return std::make_unique<KeyFileProtector>(data_dir / kKeyFileName, notices);
      },
      .now_ms = &wall_clock_ms,
      .notices = notices,
  };
}

}  // namespace velm::remembered_accounts
