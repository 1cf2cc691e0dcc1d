#pragma once

#include <memory>

#include "shell/app_context.h"
#include "shell/result.h"

namespace velm::config {

inline constexpr std::string_view kProductName = "Velm";
inline constexpr std::string_view kVersion = "1.0.0";
// Names the users' data folders: it must never change between releases.
inline constexpr std::string_view kIdentifier = "com.velm.messenger.app";

shell::WindowConfig main_window_config();

// Builds the compiled application context around the asset table. Fails only if one of the
// constants does not parse.
Result<shell::AppContext> build_app_context(std::unique_ptr<shell::AssetProvider> assets);

}  // namespace velm::config
