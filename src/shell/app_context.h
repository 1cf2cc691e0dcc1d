#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "shell/assets.h"
#include "shell/permissions.h"
#include "shell/window_config.h"

namespace velm::shell {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;
  std::string build;
  bool operator==(const SemanticVersion&) const = default;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowConfig> windows;
  std::string dev_url;
  std::string frontend_dist;
  std::vector<std::string> bundle_icons;
  // The origins of the program's own services ("http://127.0.0.1:8787"): the web views may load
  // from them even where they are local addresses.
  std::vector<std::string> service_origins;
};

struct PackageInfo {
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string crate_name;
};

// Raw 8-bit RGBA pixels, borrowed from the program's data.
struct Icon {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Everything compiled into the program that the shell needs; built once at start-up.
struct AppContext {
  AppConfig config;
  PackageInfo package;
  std::optional<Icon> app_icon;
  Icon default_window_icon;
  std::optional<Icon> tray_icon;
  std::shared_ptr<const PermissionChecker> permissions;
  std::unique_ptr<AssetProvider> assets;
};

}  // namespace velm::shell
