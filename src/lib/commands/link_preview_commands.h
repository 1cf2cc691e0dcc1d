#pragma once

#include "lib/command.h"

namespace velm::commands {

// Title, description and icon of a linked page; the fetch runs on the blocking pool.
Result<Json> fetch_url_preview_meta(const CommandCall& call);

}  // namespace velm::commands
