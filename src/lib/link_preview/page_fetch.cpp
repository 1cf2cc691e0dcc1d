#include "lib/link_preview/page_fetch.h"

#include <algorithm>
#include <chrono>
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
  Clock::time_point head_at;
};

bool is_redirect(long status) { return status >= 300 && status <= 399; }

// The empty line ends a head. A final 2xx head starts the body's own time-out; any other final
// head stops the transfer without reading its body.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  std::string_view line(data, length);
  if (line != "\r\n" && line != "\n") return length;
  long status = 0;
  curl_easy_getinfo(transfer->handle, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || is_redirect(status)) return length;
  if (status > 299) return 0;
  transfer->head_done = true;
  transfer->head_at = Clock::now();
  return length;
}

// Reads on to the end, keeping only the first bytes.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  if (!transfer->head_done) return length;
  const std::size_t room = transfer->cap - std::min(transfer->cap, transfer->kept.size());
  transfer->kept.append(data, std::min(room, length));
  return length;
}

}  // namespace

struct PageClient::Handles {
  std::unique_ptr<CURLM, MultiDeleter> multi;
  std::unique_ptr<CURL, EasyDeleter> easy;
  std::unique_ptr<curl_slist, ListDeleter> headers;
};

Result<PageClient> PageClient::create(const net::PeerReach& reach, FetchLimits limits) {
  auto handles = std::make_unique<Handles>();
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
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, limits.max_redirects);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  reach.guard(h);
  return PageClient(std::move(handles), limits);
}

PageClient::PageClient(std::unique_ptr<Handles> handles, FetchLimits limits)
    : handles_(std::move(handles)), limits_(limits) {}
PageClient::PageClient(PageClient&&) noexcept = default;
PageClient& PageClient::operator=(PageClient&&) noexcept = default;
PageClient::~PageClient() = default;

PageResponse PageClient::get(const std::string& url) {
  CURL* h = handles_->easy.get();
  CURLM* multi = handles_->multi.get();
  Transfer transfer{.handle = h, .cap = limits_.body_cap_bytes};
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  if (curl_multi_add_handle(multi, h) != CURLM_OK) return {};

  const auto timeout = std::chrono::milliseconds(limits_.timeout_ms);
  Clock::time_point deadline = Clock::now() + timeout;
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

  PageResponse response;
  if (!transfer.head_done) return response;
  char* effective = nullptr;
  curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective);
  response.final_url = effective != nullptr ? effective : url;
  if (!timed_out && result == CURLE_OK) response.body = std::move(transfer.kept);
  return response;
}

}  // namespace velm::link_preview
