#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "shell/result.h"

namespace velm::platform {

// The user's application-data folders (before the application identifier is joined).
class Folders {
 public:
  virtual ~Folders() = default;
  // Roaming application data: %APPDATA% on Windows, $XDG_CONFIG_HOME (~/.config) on Linux.
  virtual Result<std::filesystem::path> roaming_data() const = 0;
  // Local application data: %LOCALAPPDATA% on Windows, $XDG_DATA_HOME (~/.local/share) on Linux.
  virtual Result<std::filesystem::path> local_data() const = 0;
};

// Reads the XDG variables and HOME at each call.
class SystemFolders final : public Folders {
 public:
  Result<std::filesystem::path> roaming_data() const override;
  Result<std::filesystem::path> local_data() const override;
};

// Fixed folders for tests; an absent one fails to resolve.
class FixedFolders final : public Folders {
 public:
  FixedFolders(std::optional<std::filesystem::path> roaming,
               std::optional<std::filesystem::path> local)
      : roaming_(std::move(roaming)), local_(std::move(local)) {}

  Result<std::filesystem::path> roaming_data() const override;
  Result<std::filesystem::path> local_data() const override;

 private:
  std::optional<std::filesystem::path> roaming_;
  std::optional<std::filesystem::path> local_;
};

}  // namespace velm::platform
