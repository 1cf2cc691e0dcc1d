#pragma once

#include "shell/assets.h"

namespace velm::config {

// The front end compiled into the program (generated from its build folder).
shell::EmbeddedAssetTable embedded_asset_table();

}  // namespace velm::config
