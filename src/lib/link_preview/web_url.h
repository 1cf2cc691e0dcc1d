#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velm::link_preview {

// The part of the URL Standard (WHATWG) that link previews need: parsing an absolute address
// or a reference against a base, reading scheme, host and path, setting the path, serialising.
// Left out: the file scheme's Windows drive letters; hosts go through IDNA only when they hold
// non-ASCII characters.
class WebUrl {
 public:
  static std::optional<WebUrl> parse(std::string_view input, const WebUrl* base = nullptr);

  const std::string& scheme() const { return scheme_; }
  // The serialised host, when the address has one (it may be empty for file addresses).
  const std::optional<std::string>& host() const { return host_; }
  std::optional<std::uint16_t> port() const { return port_; }
  bool has_opaque_path() const { return std::holds_alternative<std::string>(path_); }
  bool path_is_empty() const;
  std::string path() const;
  // The pathname setter: no effect on an address with an opaque path.
  void set_path(std::string_view path);

  std::string serialize() const;

  bool operator==(const WebUrl&) const = default;

 private:
  friend class UrlParser;

  std::string scheme_;
  std::string username_;
  std::string password_;
  std::optional<std::string> host_;
  std::optional<std::uint16_t> port_;
  std::variant<std::vector<std::string>, std::string> path_ = std::vector<std::string>{};
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

}  // namespace velm::link_preview
