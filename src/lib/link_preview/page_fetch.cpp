#include "lib/link_preview/page_fetch.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string_view>

#include <curl/curl.h>

namespace velm::link_preview {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPollSliceMs = 100;

// CURL and CURLM are both void, so each needs its own deleter type.
struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct Transfer {
  CURL* handle = nullptr;
  std::size_t cap = 0;
  std::string kept;
  bool head_done = false;
  // The cap was reached: the transfer stopped there, and what was kept is the body.
  bool capped = false;
  // A redirect's Location; the transfer stops at its head, and the client follows it.
  std::optional<std::string> location;
  Clock::time_point head_at;
};

bool is_redirect(long status) { return status >= 300 && status <= 399; }

std::optional<std::string> location_of(CURL* handle) {
  curl_header* header = nullptr;
  if (curl_easy_header(handle, "Location", 0, CURLH_HEADER, -1, &header) != CURLHE_OK) {
    return std::nullopt;
  }
  return std::string(header->value);
}

// The empty line ends a head. A final 2xx head starts the body's own time-out; a redirect and
// any other final head stop the transfer without reading its body.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  std::string_view line(data, length);
  if (line != "\r\n" && line != "\n") return length;
  long status = 0;
  curl_easy_getinfo(transfer->handle, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200) return length;
  if (is_redirect(status)) {
    transfer->location = location_of(transfer->handle);
    return transfer->location ? 0 : length;
  }
  if (status > 299) return 0;
  transfer->head_done = true;
  transfer->head_at = Clock::now();
  return length;
}

// Keeps the first bytes and ends the transfer once the cap is reached.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  if (!transfer->head_done) return length;
  const std::size_t room = transfer->cap - std::min(transfer->cap, transfer->kept.size());
  transfer->kept.append(data, std::min(room, length));
  if (transfer->kept.size() < transfer->cap) return length;
  transfer->capped = true;
  return 0;
}

// One request, without following a redirect: until its head arrives within `head_deadline`,
// then for the body within its own time-out. Gives the transfer's result.
CURLcode perform(CURLM* multi, CURL* h, Transfer& transfer, Clock::time_point head_deadline,
                 std::chrono::milliseconds timeout) {
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  if (curl_multi_add_handle(multi, h) != CURLM_OK) return CURLE_FAILED_INIT;

  Clock::time_point deadline = head_deadline;
  bool body_deadline_set = false;
  bool timed_out = false;
  int running = 1;
  while (running > 0) {
    if (curl_multi_perform(multi, &running) != CURLM_OK) break;
    if (transfer.head_done && !body_deadline_set) {
      deadline = transfer.head_at + timeout;
      body_deadline_set = true;
    }
    if (running == 0) break;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    const int wait_ms = static_cast<int>(std::min<long long>(left.count(), kPollSliceMs));
    curl_multi_poll(multi, nullptr, 0, wait_ms, nullptr);
  }

  CURLcode result = CURLE_OPERATION_TIMEDOUT;
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == h) result = message->data.result;
  }
  curl_multi_remove_handle(multi, h);
  return timed_out ? CURLE_OPERATION_TIMEDOUT : result;
}

}  // namespace

struct PageClient::Handles {
  explicit Handles(const net::PeerRoutes& routes) : guard(routes) {}

  // First, so that it outlives the handle whose socket callback points at it.
  net::RequestGuard guard;
  std::unique_ptr<CURLM, MultiDeleter> multi;
  std::unique_ptr<CURL, EasyDeleter> easy;
  std::unique_ptr<curl_slist, ListDeleter> headers;
};

Result<PageClient> PageClient::create(const net::PeerRoutes& routes, FetchLimits limits) {
  auto handles = std::make_unique<Handles>(routes);
  handles->multi.reset(curl_multi_init());
  handles->easy.reset(curl_easy_init());
  if (!handles->multi || !handles->easy) return fail("failed to initialise the HTTP client");
  for (const char* header :
       {"User-Agent: Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) AppleWebKit/605.1.15 "
        "(KHTML, like Gecko) Version/17.0 Mobile/15E148 Safari/604.1",
        "Accept: text/html,application/xhtml+xml", "Accept-Language: zh-CN,zh;q=0.9,en;q=0.6",
        "Cache-Control: no-cache"}) {
    curl_slist* longer = curl_slist_append(handles->headers.get(), header);
    if (longer == nullptr) return fail("failed to initialise the HTTP client headers");
    handles->headers.release();
    handles->headers.reset(longer);
  }
  CURL* h = handles->easy.get();
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, handles->headers.get());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  return PageClient(std::move(handles), limits);
}

PageClient::PageClient(std::unique_ptr<Handles> handles, FetchLimits limits)
    : handles_(std::move(handles)), limits_(limits) {}
PageClient::PageClient(PageClient&&) noexcept = default;
PageClient& PageClient::operator=(PageClient&&) noexcept = default;
PageClient::~PageClient() = default;

PageResponse PageClient::get(const std::string& url) {
  CURL* h = handles_->easy.get();
  // Connection, TLS, redirects and the final head share one time-out.
  const Clock::time_point head_deadline =
      Clock::now() + std::chrono::milliseconds(limits_.timeout_ms);
  std::string address = url;
  for (long redirects = 0; redirects <= limits_.max_redirects; ++redirects) {
    if (!handles_->guard.prepare(h, address)) return {};
    Transfer transfer{.handle = h, .cap = limits_.body_cap_bytes};
    const CURLcode result = perform(handles_->multi.get(), h, transfer, head_deadline,
                                    std::chrono::milliseconds(limits_.timeout_ms));
    if (transfer.location) {
      auto next = net::redirect_target(address, *transfer.location);
      if (!next) return {};
      address = std::move(*next);
      continue;
    }
    PageResponse response;
    if (!transfer.head_done) return response;
    response.final_url = address;
    if (result == CURLE_OK || transfer.capped) response.body = std::move(transfer.kept);
    return response;
  }
  return {};
}

}  // namespace velm::link_preview
