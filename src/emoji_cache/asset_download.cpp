/*
 * Fetches one asset into memory with libcurl, under a size cap and two time limits. The download
 * loop runs one transfer per address and follows redirects itself, so that the request guard
 * prepares the handle for each new address before it is contacted. The header, body and progress
 * callbacks share a Transfer record through libcurl's user pointers. A callback that stops the
 * transfer first notes the reason there, and the loop reads those notes before libcurl's own
 * result code, which would only say that a callback gave up.
 */
#include "emoji_cache/asset_download.h"

#include <chrono>
#include <memory>
#include <optional>

#include <curl/curl.h>

#include "emoji_cache/http_reason.h"

namespace velm::emoji_cache {
namespace {

// The pointer type picks the overload, so one deleter serves both kinds of handle.
struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;
using CurlUrl = std::unique_ptr<CURLU, CurlDeleter>;

using Clock = std::chrono::steady_clock;

// State of a single request. The loop makes a new one for each hop, so no flag or byte of a
// redirect carries over to the next answer. Only a 2xx head sets head_done, and both storing the
// body and the body deadline wait for it.
struct Transfer {
  CURL* handle = nullptr;
  DownloadedAsset asset;
  bool head_done = false;  // the final 2xx head has arrived
  Clock::duration body_deadline{};
  Clock::time_point body_due{};
  bool body_late = false;
  long failed_status = 0;  // a final non-2xx head stopped the transfer
  bool over_cap = false;
  std::size_t cap = 0;
  // A redirect's Location; the transfer stops at its head, and the caller follows it.
  std::optional<std::string> location;
};

bool is_success(long status) { return status >= 200 && status <= 299; }
bool is_redirect(long status) { return status >= 300 && status <= 399; }

std::optional<std::string> location_of(CURL* handle) {
  curl_header* header = nullptr;
  // The -1 asks for the header of the last request on the handle. The value belongs to the handle,
  // hence the copy below.
  if (curl_easy_header(handle, "Location", 0, CURLH_HEADER, -1, &header) != CURLHE_OK) {
    return std::nullopt;
  }
  return std::string(header->value);
}

// Called per header line; the empty line ends one response head. A redirect stops before its
// body, to be followed by the caller; any other final non-2xx head stops before its body too.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  std::string_view line(data, length);
  if (line != "\r\n" && line != "\n") return length;
  long status = 0;
  curl_easy_getinfo(transfer->handle, CURLINFO_RESPONSE_CODE, &status);
  // Interim heads such as 100 or 103 come before the real one and decide nothing.
  if (status < 200) return length;
  if (is_redirect(status)) {
    transfer->location = location_of(transfer->handle);
    // Returning 0 makes libcurl abort the transfer. A redirect without a Location runs on instead:
    // head_done stays false, on_body drops its bytes, and the status check after the transfer
    // turns it into a failure.
    return transfer->location ? 0 : length;
  }
  if (!is_success(status)) {
    transfer->failed_status = status;
    return 0;
  }
  transfer->head_done = true;
  // The body clock starts here rather than at the request, so a slow connection or a slow first
  // answer uses up only the overall deadline.
  transfer->body_due = Clock::now() + transfer->body_deadline;
  return length;
}

// libcurl calls this often while data flows and about once a second while it does not.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* transfer = static_cast<Transfer*>(user);
  // body_due means nothing until head_done is set, so the order of the two tests matters.
  if (!transfer->head_done || Clock::now() < transfer->body_due) return 0;
  transfer->body_late = true;
  return 1;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  // The body of an unfollowed redirect is not the asset.
  if (!transfer->head_done) return length;
  // The stored size never exceeds the cap, so the subtraction cannot wrap, whereas a sum of sizes
  // could. With a cap of 100 and 90 bytes stored, a chunk of 10 fits and one of 11 stops the
  // transfer with none of it kept.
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
    // Bytes from 0x80 up fail whether char is signed or not: they are either negative, so below
    // 0x20, or above 0x7E.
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

// Checks only the address the caller passed in. Redirect targets go through net::redirect_target,
// and the protocol option on the handle covers every hop.
Status check_http_url(std::string_view text) {
  CurlUrl url(curl_url());
  if (!url) return fail("out of memory");
  // libcurl needs a terminated string, which a string_view does not promise.
  std::string owned(text);
  CURLUcode parsed = curl_url_set(url.get(), CURLUPART_URL, owned.c_str(), 0);
  if (parsed != CURLUE_OK) return fail("{}", curl_url_strerror(parsed));
  char* scheme = nullptr;
  if (curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) {
    return fail("address has no scheme");
  }
  // Copied first because the text libcurl allocated is freed on the next line.
  std::string name(scheme);
  curl_free(scheme);
  if (name != "http" && name != "https") return fail("scheme {} is not allowed", name);
  return ok();
}

}  // namespace

Result<DownloadedAsset> download_emoji_asset(std::string_view url, const net::PeerRoutes& routes,
                                             DownloadLimits limits) {
  CurlHandle handle(curl_easy_init());
  if (!handle) return fail("build emoji download client failed: curl_easy_init failed");
  if (auto checked = check_http_url(url); !checked) {
    return fail("download emoji asset failed: {}", checked.error().message);
  }

  char error_text[CURL_ERROR_SIZE] = {};
  CURL* h = handle.get();
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // Keeps libcurl from using signals for its timeouts, which would affect the whole process when
  // several threads run.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
  // Without this libcurl never calls on_progress, and the body deadline would not be enforced.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  // Refuses a body whose declared length is over the cap before it is read; on_body counts the
  // bytes of those that declare none.
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_body_bytes));
  net::RequestGuard guard(routes);

  // Fixed once, before the loop, so all hops share the same time budget.
  const auto deadline = Clock::now() + std::chrono::milliseconds(limits.deadline_ms);
  std::string address(url);
  for (long redirects = 0;; ++redirects) {
    if (auto ready = guard.prepare(h, address); !ready) {
      return fail("download emoji asset failed: {}", ready.error().message);
    }
    // Taken after the guard has prepared the handle, so time spent there counts too.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Must return here, because libcurl reads a timeout of 0 as no timeout at all.
    if (left.count() <= 0) return fail("download emoji asset failed: the deadline passed");
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));

    Transfer transfer;
    transfer.handle = h;
    transfer.cap = limits.max_body_bytes;
    transfer.body_deadline = std::chrono::milliseconds(limits.body_deadline_ms);
    // The handle outlives each Transfer, so these three pointers must be set anew on every round.
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    error_text[0] = '\0';
    const CURLcode code = curl_easy_perform(h);
    // Comes before any look at the result code, since stopping at a redirect head makes
    // curl_easy_perform report an error.
    if (transfer.location) {
      // The counter holds the redirects already followed: ten pass, and a Location in the eleventh
      // answer fails.
      if (redirects == kMaxDownloadRedirects) {
        return fail("download emoji asset failed: Maximum ({}) redirects followed",
                    kMaxDownloadRedirects);
      }
      auto next = net::redirect_target(address, *transfer.location);
      if (!next) return fail("download emoji asset failed: {}", next.error().message);
      address = std::move(*next);
      continue;
    }
    if (transfer.failed_status != 0) return fail(status_failure(transfer.failed_status));
    if (transfer.over_cap || code == CURLE_FILESIZE_EXCEEDED) {
      return fail("read emoji asset bytes failed: body exceeds {} bytes", limits.max_body_bytes);
    }
    if (transfer.body_late) {
      return fail("read emoji asset bytes failed: the body did not arrive within {} ms",
                  limits.body_deadline_ms);
    }
    if (code != CURLE_OK) {
      std::string reason = error_text[0] != '\0' ? error_text : curl_easy_strerror(code);
      // Once the head has arrived the failure is reported as one of reading the body, before that
      // as one of the request.
      if (transfer.head_done) return fail("read emoji asset bytes failed: {}", reason);
      return fail("download emoji asset failed: {}", reason);
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (!is_success(status)) return fail(status_failure(status));
    // A body that ended before its declared length is a cut copy, never the asset.
    curl_off_t declared = -1;
    curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
    // The declared length is -1 when the server gave none, and then nothing can be compared.
    if (declared >= 0 && transfer.asset.body.size() < static_cast<std::size_t>(declared)) {
      return fail("read emoji asset bytes failed: the body ended after {} of {} bytes",
                  transfer.asset.body.size(), static_cast<std::uint64_t>(declared));
    }
    transfer.asset.content_type = final_content_type(h);
    // The asset is a member and not a local variable, so without the move the whole body would be
    // copied.
    return std::move(transfer.asset);
  }
}

}  // namespace velm::emoji_cache
