#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "net/request_guard.h"
#include "shell/result.h"

namespace velm::link_preview {

inline constexpr std::size_t kPreviewBodyCapBytes = 204'800;

struct FetchLimits {
  // Once for the response head (connection, TLS, redirects) and once more for the body.
  long timeout_ms = 4'000;
  long max_redirects = 5;
  std::size_t body_cap_bytes = kPreviewBodyCapBytes;
};

struct PageResponse {
  // Set once a 2xx head arrived: the address after redirects.
  std::optional<std::string> final_url;
  // Set when the whole body was read in time: its first body_cap_bytes bytes.
  std::optional<std::string> body;
};

// One HTTP client for a whole preview call: fixed browser-like headers, http and https only
// (redirects too), no cookies, no decompression, every request routed and guarded as `routes`
// say. The body is read up to its cap only: the transfer ends there.
class PageClient {
 public:
  static Result<PageClient> create(const net::PeerRoutes& routes, FetchLimits limits = {});
  PageClient(PageClient&&) noexcept;
  PageClient& operator=(PageClient&&) noexcept;
  ~PageClient();

  // Never fails as a whole: a request that fails leaves both fields empty.
  PageResponse get(const std::string& url);

 private:
  struct Handles;
  PageClient(std::unique_ptr<Handles> handles, FetchLimits limits);

  std::unique_ptr<Handles> handles_;
  FetchLimits limits_;
};

}  // namespace velm::link_preview
