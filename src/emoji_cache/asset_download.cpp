#include "emoji_cache/asset_download.h"

#include <memory>

#include <curl/curl.h>

#include "emoji_cache/http_reason.h"

namespace velm::emoji_cache {
namespace {

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;
using CurlUrl = std::unique_ptr<CURLU, CurlDeleter>;

struct Transfer {
  CURL* handle = nullptr;
  DownloadedAsset asset;
  bool head_done = false;  // the final 2xx head has arrived
  long failed_status = 0;  // a final non-2xx head stopped the transfer
  bool over_cap = false;
  std::size_t cap = 0;
};

bool is_success(long status) { return status >= 200 && status <= 299; }
bool is_redirect(long status) { return status >= 300 && status <= 399; }

// Called per header line; the empty line ends one response head. Redirect heads are passed
// over (curl follows them); any other final non-2xx head stops before its body.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  std::string_view line(data, length);
  if (line != "\r\n" && line != "\n") return length;
  long status = 0;
  curl_easy_getinfo(transfer->handle, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || is_redirect(status)) return length;
  if (!is_success(status)) {
    transfer->failed_status = status;
    return 0;
  }
  transfer->head_done = true;
  return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  // The body of an unfollowed redirect is not the asset.
  if (!transfer->head_done) return length;
  if (length > transfer->cap - transfer->asset.body.size()) {
    transfer->over_cap = true;
    return 0;
  }
  transfer->asset.body.append(data, length);
  return length;
}

std::string status_failure(long status) {
  return fmt::format("download emoji asset failed with status {} {}", status,
                     http_reason_phrase(status));
}

bool is_visible_ascii(std::string_view text) {
  for (char c : text) {
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
  }
  return true;
}

std::string final_content_type(CURL* handle) {
  curl_header* header = nullptr;
  if (curl_easy_header(handle, "Content-Type", 0, CURLH_HEADER, -1, &header) != CURLHE_OK) {
    return {};
  }
  std::string_view value = header->value;
  return is_visible_ascii(value) ? std::string(value) : std::string();
}

Result<CurlUrl> parse_http_url(std::string_view text) {
  CurlUrl url(curl_url());
  if (!url) return fail("out of memory");
  std::string owned(text);
  CURLUcode parsed = curl_url_set(url.get(), CURLUPART_URL, owned.c_str(), 0);
  if (parsed != CURLUE_OK) return fail("{}", curl_url_strerror(parsed));
  char* scheme = nullptr;
  if (curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) {
    return fail("address has no scheme");
  }
  std::string name(scheme);
  curl_free(scheme);
  if (name != "http" && name != "https") return fail("scheme {} is not allowed", name);
  return url;
}

}  // namespace

Result<DownloadedAsset> download_emoji_asset(std::string_view url, const net::PeerReach& reach,
                                             DownloadLimits limits) {
  CurlHandle handle(curl_easy_init());
  if (!handle) return fail("build emoji download client failed: curl_easy_init failed");
  auto parsed = parse_http_url(url);
  if (!parsed) return fail("download emoji asset failed: {}", parsed.error().message);

  Transfer transfer;
  transfer.handle = handle.get();
  transfer.cap = limits.max_body_bytes;
  char error_text[CURL_ERROR_SIZE] = {};
  CURL* h = handle.get();
  curl_easy_setopt(h, CURLOPT_CURLU, parsed->get());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxDownloadRedirects);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, limits.deadline_ms);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  reach.guard(h);

  const CURLcode code = curl_easy_perform(h);
  if (transfer.failed_status != 0) return fail(status_failure(transfer.failed_status));
  if (transfer.over_cap) {
    return fail("read emoji asset bytes failed: body exceeds {} bytes", limits.max_body_bytes);
  }
  if (code != CURLE_OK) {
    std::string reason = error_text[0] != '\0' ? error_text : curl_easy_strerror(code);
    if (transfer.head_done) return fail("read emoji asset bytes failed: {}", reason);
    return fail("download emoji asset failed: {}", reason);
  }
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (!is_success(status)) return fail(status_failure(status));
  transfer.asset.content_type = final_content_type(h);
  return std::move(transfer.asset);
}

}  // namespace velm::emoji_cache
