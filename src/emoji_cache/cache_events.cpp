/*
 * Holds the cache's shared counters and writes its log records, with addresses cut down first.
 * libcurl parses an address, and only its scheme, host and explicit port are joined again; if that
 * fails a fixed text stands in, so the raw address is not logged in its place.
 */
#include "emoji_cache/cache_events.h"

#include <memory>
#include <optional>

#include <curl/curl.h>

#include "shell/log.h"
#include "shell/log_text.h"

namespace velm::emoji_cache {

EmojiCacheCounters& emoji_cache_counters() {
  static EmojiCacheCounters counters;
  return counters;
}

namespace {

struct CurlUrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
  void operator()(char* text) const { curl_free(text); }
};

std::optional<std::string> part_of(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  // libcurl reports a part that the address lacks as an error too, so an address without a port
  // gives no value here.
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK) return std::nullopt;
  std::unique_ptr<char, CurlUrlDeleter> owned(text);
  return std::string(text);
}

}  // namespace

std::string address_for_log(std::string_view url) {
  std::unique_ptr<CURLU, CurlUrlDeleter> parsed(curl_url());
  if (!parsed) return "(address not shown)";
  // libcurl needs a terminated string, which a string_view does not promise.
  const std::string owned(url);
  if (curl_url_set(parsed.get(), CURLUPART_URL, owned.c_str(), 0) != CURLUE_OK) {
    return "(address not shown)";
  }
  auto scheme = part_of(parsed.get(), CURLUPART_SCHEME);
  auto host = part_of(parsed.get(), CURLUPART_HOST);
  if (!scheme || !host) return "(address not shown)";
  auto port = part_of(parsed.get(), CURLUPART_PORT);
  const std::string shown = port ? fmt::format("{}://{}:{}", *scheme, *host, *port)
                                 : fmt::format("{}://{}", *scheme, *host);
  return log::printable_ascii(shown);
}

void log_emoji_cache_event(std::string_view event, std::string_view detail) {
  log::at(log::Level::Info, kEmojiCacheLogTarget, "[emoji-cache][{}] {}", event, detail);
}

}  // namespace velm::emoji_cache
