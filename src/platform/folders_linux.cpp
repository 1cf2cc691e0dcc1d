/*
 * Resolves the two data folders on Linux from the environment, and the fixed ones from what their
 * constructor was given. Folders are only named here, neither created nor checked for existence.
 */
#include <cstdlib>

#include "platform/folders.h"

namespace velm::platform {
namespace {

Result<std::filesystem::path> xdg_folder(const char* variable, const char* fallback_below_home) {
  // An empty or relative value counts as unset and falls back to $HOME.
  if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') {
    return std::filesystem::path(value);
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return fail("neither ${} nor $HOME is set", variable);
  // With HOME=/home/u and ".config" this gives /home/u/.config.
  return std::filesystem::path(home) / fallback_below_home;
}

}  // namespace

Result<std::filesystem::path> SystemFolders::roaming_data() const {
  return xdg_folder("XDG_CONFIG_HOME", ".config");
}

Result<std::filesystem::path> SystemFolders::local_data() const {
  return xdg_folder("XDG_DATA_HOME", ".local/share");
}

Result<std::filesystem::path> FixedFolders::roaming_data() const {
  if (!roaming_) return fail("roaming data folder unavailable");
  return *roaming_;
}

Result<std::filesystem::path> FixedFolders::local_data() const {
  if (!local_) return fail("local data folder unavailable");
  return *local_;
}

}  // namespace velm::platform
