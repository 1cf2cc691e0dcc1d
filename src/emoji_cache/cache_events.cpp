#include "emoji_cache/cache_events.h"

#include "shell/log.h"

namespace velm::emoji_cache {

EmojiCacheCounters& emoji_cache_counters() {
  static EmojiCacheCounters counters;
  return counters;
}

std::string_view address_for_log(std::string_view url) {
  return url.substr(0, url.find_first_of("?#"));
}

void log_emoji_cache_event(std::string_view event, std::string_view detail) {
  log::at(log::Level::Info, kEmojiCacheLogTarget, "[emoji-cache][{}] {}", event, detail);
}

}  // namespace velm::emoji_cache
