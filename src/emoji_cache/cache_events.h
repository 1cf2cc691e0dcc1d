#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace velm::emoji_cache {

// Process-wide figures of the cache; never reset, not even by clearing it.
struct EmojiCacheCounters {
  std::atomic<std::uint64_t> hits{0};
  std::atomic<std::uint64_t> misses{0};
  std::atomic<std::uint64_t> downloads{0};
  std::atomic<std::uint64_t> writes{0};
};

EmojiCacheCounters& emoji_cache_counters();

// Raises the counter by one and answers the value after this raise.
inline std::uint64_t raise(std::atomic<std::uint64_t>& counter) {
  return counter.fetch_add(1, std::memory_order_seq_cst) + 1;
}

inline constexpr std::string_view kEmojiCacheLogTarget = "app_lib::emoji_cache";

// The address as the log shows it: its scheme, host and port only, in printable ASCII (every
// other byte percent-encoded, a name in another script too). User names, passwords, paths,
// queries and fragments may carry secrets or say what was sent.
std::string address_for_log(std::string_view url);

// One Info record "[emoji-cache][<event>] <detail>".
void log_emoji_cache_event(std::string_view event, std::string_view detail);

using Clock = std::chrono::steady_clock;

inline std::int64_t elapsed_ms(Clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

}  // namespace velm::emoji_cache
