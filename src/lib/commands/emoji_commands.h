#pragma once

#include "lib/command.h"

namespace velm::commands {

// The emoji asset cache. `userId` is read and not used: the cache belongs to the system user.
Result<Json> get_emoji_cache_stats(const CommandCall& call);
Result<Json> cache_emoji_asset(const CommandCall& call);
Result<Json> resolve_cached_emoji_asset(const CommandCall& call);
Result<Json> clear_emoji_cache(const CommandCall& call);

}  // namespace velm::commands
