#include "lib/link_preview/web_url.h"

#include <arpa/inet.h>
#include <idn2.h>

#include <array>
#include <cstring>
#include <memory>

#include <fmt/format.h>

#include "shell/percent_decode.h"

namespace velm::link_preview {
namespace {

constexpr int kEof = -1;

bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_hex(int c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_special(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

bool in_set(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c > 0x7E) return true;
  auto any_of = [c](std::string_view chars) {
    return chars.find(static_cast<char>(c)) != chars.npos;
  };
  switch (set) {
    case EncodeSet::C0Control:
      return false;
    case EncodeSet::Fragment:
      return any_of(" \"<>`");
    case EncodeSet::Query:
      return any_of(" \"#<>");
    case EncodeSet::SpecialQuery:
      return any_of(" \"#<>'");
    case EncodeSet::Path:
      return any_of(" \"#<>?^`{}");
    case EncodeSet::Userinfo:
      return any_of(" \"#<>?^`{}/:;=@[\\]|");
  }
  return true;
}

void append_encoded(std::string& out, char c, EncodeSet set) {
  const auto byte = static_cast<unsigned char>(c);
  if (in_set(byte, set)) {
    fmt::format_to(std::back_inserter(out), "%{:02X}", byte);
  } else {
    out.push_back(c);
  }
}

std::string encode_all(std::string_view text, EncodeSet set) {
  std::string out;
  for (char c : text) append_encoded(out, c, set);
  return out;
}

int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  return lower(c) - 'a' + 10;
}

bool is_forbidden_host_char(char c) {
  return c == '\0' || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '#' || c == '/' ||
         c == ':' || c == '<' || c == '>' || c == '?' || c == '@' || c == '[' || c == '\\' ||
         c == ']' || c == '^' || c == '|';
}

bool is_forbidden_domain_char(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return is_forbidden_host_char(c) || byte < 0x20 || c == '%' || byte == 0x7F;
}

struct IdnFree {
  void operator()(char* text) const { idn2_free(text); }
};

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  bool ascii = true;
  for (char c : domain) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  std::string result;
  if (ascii) {
    result = domain;
  } else {
    char* converted = nullptr;
    std::string owned(domain);
    if (idn2_to_ascii_8z(owned.c_str(), &converted, IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL) !=
        IDN2_OK) {
      return std::nullopt;
    }
    std::unique_ptr<char, IdnFree> guard(converted);
    result = converted;
  }
  for (char& c : result) c = lower(c);
  if (result.empty()) return std::nullopt;
  return result;
}

std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == text.npos ? text.npos : dot - start));
    if (dot == text.npos) return parts;
    start = dot + 1;
  }
}

std::optional<std::uint64_t> parse_ipv4_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int radix = 10;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    radix = 16;
    text.remove_prefix(2);
  } else if (text.size() >= 2 && text[0] == '0') {
    radix = 8;
    text.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (char c : text) {
    int digit = 0;
    if (radix == 16 && is_hex(c)) {
      digit = hex_value(c);
    } else if (radix == 10 && is_digit(c)) {
      digit = c - '0';
    } else if (radix == 8 && c >= '0' && c <= '7') {
      digit = c - '0';
    } else {
      return std::nullopt;
    }
    // Anything past 2^40 fails later anyway; stop growing before it could overflow.
    if (value < (1ull << 40)) value = value * radix + digit;
  }
  return value;
}

bool ends_in_number(std::string_view host) {
  auto parts = split_dots(host);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  if (!last.empty() && last.find_first_not_of("0123456789") == last.npos) return true;
  return parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view host) {
  auto parts = split_dots(host);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (std::string_view part : parts) {
    auto number = parse_ipv4_number(part);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  const std::size_t n = numbers.size();
  if (numbers.back() >= (1ull << (8 * (5 - n)))) return std::nullopt;
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < n; ++i) address += numbers[i] << (8 * (3 - i));
  return fmt::format("{}.{}.{}.{}", (address >> 24) & 0xFF, (address >> 16) & 0xFF,
                     (address >> 8) & 0xFF, address & 0xFF);
}

// inet_pton reads the textual forms; the serialisation is the URL Standard's (first longest
// run of two or more zero pieces compressed, no embedded IPv4).
std::optional<std::string> parse_ipv6(std::string_view inside) {
  std::string owned(inside);
  std::array<unsigned char, 16> bytes{};
  if (inet_pton(AF_INET6, owned.c_str(), bytes.data()) != 1) return std::nullopt;
  std::array<unsigned, 8> pieces{};
  for (std::size_t i = 0; i < 8; ++i) pieces[i] = bytes[2 * i] << 8 | bytes[2 * i + 1];
  std::size_t best_start = 8;
  std::size_t best_length = 1;
  for (std::size_t i = 0; i < 8;) {
    if (pieces[i] != 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < 8 && pieces[j] == 0) ++j;
    if (j - i > best_length) {
      best_start = i;
      best_length = j - i;
    }
    i = j;
  }
  std::string out = "[";
  for (std::size_t i = 0; i < 8; ++i) {
    if (i == best_start) {
      out += i == 0 ? "::" : ":";
      i += best_length - 1;
      continue;
    }
    fmt::format_to(std::back_inserter(out), "{:x}", pieces[i]);
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
  return out;
}

std::optional<std::string> parse_host(std::string_view input, bool special) {
  if (input.starts_with('[')) {
    if (!input.ends_with(']')) return std::nullopt;
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  if (!special) {
    for (char c : input) {
      if (is_forbidden_host_char(c)) return std::nullopt;
    }
    return encode_all(input, EncodeSet::C0Control);
  }
  auto ascii = domain_to_ascii(percent_decode(input));
  if (!ascii) return std::nullopt;
  for (char c : *ascii) {
    if (is_forbidden_domain_char(c)) return std::nullopt;
  }
  if (ends_in_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

bool is_single_dot(std::string_view segment) {
  return segment == "." || segment == "%2e" || segment == "%2E";
}

bool is_double_dot(std::string_view segment) {
  std::string lowered(segment);
  for (char& c : lowered) c = lower(c);
  return lowered == ".." || lowered == ".%2e" || lowered == "%2e." || lowered == "%2e%2e";
}

bool is_c0_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }

std::string preprocess(std::string_view input) {
  while (!input.empty() && is_c0_or_space(input.front())) input.remove_prefix(1);
  while (!input.empty() && is_c0_or_space(input.back())) input.remove_suffix(1);
  std::string out;
  for (char c : input) {
    if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
  }
  return out;
}

enum class State {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

}  // namespace

class UrlParser {
 public:
  UrlParser(std::string input, const WebUrl* base) : in_(std::move(input)), base_(base) {}

  std::optional<WebUrl> run();
  // The pathname setter's part of the parser: from path start to the end, "?" and "#" kept.
  static void parse_path_only(WebUrl& url, std::string_view input);

 private:
  int at(std::ptrdiff_t i) const {
    return i >= 0 && i < static_cast<std::ptrdiff_t>(in_.size())
               ? static_cast<unsigned char>(in_[static_cast<std::size_t>(i)])
               : kEof;
  }
  bool remaining_starts_with(char c) const { return at(p_ + 1) == c; }
  bool special() const { return is_special(url_.scheme_); }
  std::vector<std::string>& path_list() { return std::get<std::vector<std::string>>(url_.path_); }
  void shorten_path() {
    auto& path = path_list();
    if (!path.empty()) path.pop_back();
  }
  bool path_step(int c, bool state_override);
  // Starts the query on "?" and the fragment on "#"; true when it did.
  bool open_query_or_fragment(int c) {
    if (c == '?') {
      url_.query_ = "";
      state_ = State::Query;
      return true;
    }
    if (c == '#') {
      url_.fragment_ = "";
      state_ = State::Fragment;
      return true;
    }
    return false;
  }
  // True where an authority, a host or a port ends.
  bool ends_authority(int c) const {
    return c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\');
  }
  void copy_base_authority() {
    url_.username_ = base_->username_;
    url_.password_ = base_->password_;
    url_.host_ = base_->host_;
    url_.port_ = base_->port_;
  }
  // With the base's path and query taken over: "?" and "#" replace the query or add a fragment,
  // anything else is a path relative to the base's directory.
  void continue_on_base_path(int c) {
    if (open_query_or_fragment(c) || c == kEof) return;
    url_.query_.reset();
    shorten_path();
    state_ = State::Path;
    --p_;
  }

  std::string in_;
  const WebUrl* base_;
  WebUrl url_;
  std::ptrdiff_t p_ = 0;
  std::string buffer_;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
  State state_ = State::SchemeStart;
};

// One step of the path state; true when the state changed to query or fragment.
bool UrlParser::path_step(int c, bool state_override) {
  const bool slash = c == '/' || (special() && c == '\\');
  if (c == kEof || slash || (!state_override && (c == '?' || c == '#'))) {
    if (is_double_dot(buffer_)) {
      shorten_path();
      if (!slash) path_list().emplace_back();
    } else if (is_single_dot(buffer_) && !slash) {
      path_list().emplace_back();
    } else if (!is_single_dot(buffer_)) {
      path_list().push_back(buffer_);
    }
    buffer_.clear();
    return open_query_or_fragment(c);
  }
  append_encoded(buffer_, static_cast<char>(c), EncodeSet::Path);
  return false;
}

std::optional<WebUrl> UrlParser::run() {
  for (p_ = 0;; ++p_) {
    const int c = at(p_);
    switch (state_) {
      case State::SchemeStart:
        if (is_alpha(c)) {
          buffer_.push_back(lower(static_cast<char>(c)));
          state_ = State::Scheme;
        } else {
          state_ = State::NoScheme;
          --p_;
        }
        break;
      case State::Scheme:
        if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer_.push_back(lower(static_cast<char>(c)));
        } else if (c == ':') {
          url_.scheme_ = std::move(buffer_);
          buffer_.clear();
          if (url_.scheme_ == "file") {
            state_ = State::File;
          } else if (special() && base_ != nullptr && base_->scheme_ == url_.scheme_) {
            state_ = State::SpecialRelativeOrAuthority;
          } else if (special()) {
            state_ = State::SpecialAuthoritySlashes;
          } else if (remaining_starts_with('/')) {
            state_ = State::PathOrAuthority;
            ++p_;
          } else {
            url_.path_ = std::string();
            state_ = State::OpaquePath;
          }
        } else {
          buffer_.clear();
          state_ = State::NoScheme;
          p_ = -1;
        }
        break;
      case State::NoScheme:
        if (base_ == nullptr || (base_->has_opaque_path() && c != '#')) return std::nullopt;
        if (base_->has_opaque_path()) {
          url_.scheme_ = base_->scheme_;
          url_.path_ = base_->path_;
          url_.query_ = base_->query_;
          url_.fragment_ = "";
          state_ = State::Fragment;
        } else {
          state_ = base_->scheme_ != "file" ? State::Relative : State::File;
          --p_;
        }
        break;
      case State::SpecialRelativeOrAuthority:
        if (c == '/' && remaining_starts_with('/')) {
          state_ = State::SpecialAuthorityIgnoreSlashes;
          ++p_;
        } else {
          state_ = State::Relative;
          --p_;
        }
        break;
      case State::PathOrAuthority:
        if (c == '/') {
          state_ = State::Authority;
        } else {
          state_ = State::Path;
          --p_;
        }
        break;
      case State::Relative:
        url_.scheme_ = base_->scheme_;
        if (c == '/' || (special() && c == '\\')) {
          state_ = State::RelativeSlash;
        } else {
          copy_base_authority();
          url_.path_ = base_->path_;
          url_.query_ = base_->query_;
          continue_on_base_path(c);
        }
        break;
      case State::RelativeSlash:
        if (special() && (c == '/' || c == '\\')) {
          state_ = State::SpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state_ = State::Authority;
        } else {
          copy_base_authority();
          state_ = State::Path;
          --p_;
        }
        break;
      case State::SpecialAuthoritySlashes:
        state_ = State::SpecialAuthorityIgnoreSlashes;
        if (c == '/' && remaining_starts_with('/')) {
          ++p_;
        } else {
          --p_;
        }
        break;
      case State::SpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state_ = State::Authority;
          --p_;
        }
        break;
      case State::Authority:
        if (c == '@') {
          if (at_sign_seen_) buffer_ = "%40" + buffer_;
          at_sign_seen_ = true;
          for (char b : buffer_) {
            if (b == ':' && !password_token_seen_) {
              password_token_seen_ = true;
              continue;
            }
            append_encoded(password_token_seen_ ? url_.password_ : url_.username_, b,
                           EncodeSet::Userinfo);
          }
          buffer_.clear();
        } else if (ends_authority(c)) {
          if (at_sign_seen_ && buffer_.empty()) return std::nullopt;
          p_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
          buffer_.clear();
          state_ = State::Host;
        } else {
          buffer_.push_back(static_cast<char>(c));
        }
        break;
      case State::Host:
        if (c == ':' && !inside_brackets_) {
          if (buffer_.empty()) return std::nullopt;
          auto host = parse_host(buffer_, special());
          if (!host) return std::nullopt;
          url_.host_ = std::move(*host);
          buffer_.clear();
          state_ = State::Port;
        } else if (ends_authority(c)) {
          --p_;
          if (special() && buffer_.empty()) return std::nullopt;
          auto host = parse_host(buffer_, special());
          if (!host) return std::nullopt;
          url_.host_ = std::move(*host);
          buffer_.clear();
          state_ = State::PathStart;
        } else {
          if (c == '[') inside_brackets_ = true;
          if (c == ']') inside_brackets_ = false;
          buffer_.push_back(static_cast<char>(c));
        }
        break;
      case State::Port:
        if (is_digit(c)) {
          buffer_.push_back(static_cast<char>(c));
          if (buffer_.size() > 5 && buffer_.find_first_not_of('0') != buffer_.npos &&
              buffer_.size() - buffer_.find_first_not_of('0') > 5) {
            return std::nullopt;
          }
        } else if (ends_authority(c)) {
          if (!buffer_.empty()) {
            unsigned long port = std::stoul(buffer_);
            if (port > 65535) return std::nullopt;
            if (default_port(url_.scheme_) == port) {
              url_.port_.reset();
            } else {
              url_.port_ = static_cast<std::uint16_t>(port);
            }
            buffer_.clear();
          }
          state_ = State::PathStart;
          --p_;
        } else {
          return std::nullopt;
        }
        break;
      case State::File:
        url_.scheme_ = "file";
        url_.host_ = "";
        if (c == '/' || c == '\\') {
          state_ = State::FileSlash;
        } else if (base_ != nullptr && base_->scheme_ == "file") {
          url_.host_ = base_->host_;
          url_.path_ = base_->path_;
          url_.query_ = base_->query_;
          continue_on_base_path(c);
        } else {
          state_ = State::Path;
          --p_;
        }
        break;
      case State::FileSlash:
        if (c == '/' || c == '\\') {
          state_ = State::FileHost;
        } else {
          if (base_ != nullptr && base_->scheme_ == "file") url_.host_ = base_->host_;
          state_ = State::Path;
          --p_;
        }
        break;
      case State::FileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p_;
          if (buffer_.empty()) {
            url_.host_ = "";
          } else {
            auto host = parse_host(buffer_, true);
            if (!host) return std::nullopt;
            url_.host_ = *host == "localhost" ? std::string() : std::move(*host);
            buffer_.clear();
          }
          state_ = State::PathStart;
        } else {
          buffer_.push_back(static_cast<char>(c));
        }
        break;
      case State::PathStart:
        if (special()) {
          state_ = State::Path;
          if (c != '/' && c != '\\') --p_;
        } else if (!open_query_or_fragment(c) && c != kEof) {
          state_ = State::Path;
          if (c != '/') --p_;
        }
        break;
      case State::Path:
        path_step(c, false);
        break;
      case State::OpaquePath:
        if (!open_query_or_fragment(c) && c != kEof) {
          append_encoded(std::get<std::string>(url_.path_), static_cast<char>(c),
                         EncodeSet::C0Control);
        }
        break;
      case State::Query:
        if (c == kEof || c == '#') {
          url_.query_->append(
              encode_all(buffer_, special() ? EncodeSet::SpecialQuery : EncodeSet::Query));
          buffer_.clear();
          open_query_or_fragment(c);
        } else {
          buffer_.push_back(static_cast<char>(c));
        }
        break;
      case State::Fragment:
        if (c != kEof) append_encoded(*url_.fragment_, static_cast<char>(c), EncodeSet::Fragment);
        break;
    }
    if (c == kEof && p_ >= static_cast<std::ptrdiff_t>(in_.size())) break;
  }
  return std::move(url_);
}

void UrlParser::parse_path_only(WebUrl& url, std::string_view input) {
  UrlParser parser(preprocess(input), nullptr);
  parser.url_ = url;
  parser.path_list().clear();
  const bool special_scheme = parser.special();
  std::ptrdiff_t start = 0;
  // Path start: a leading separator is consumed.
  int first = parser.at(0);
  if (first == '/' || (special_scheme && first == '\\')) start = 1;
  if (first == kEof && !special_scheme) {
    url.path_ = std::vector<std::string>{};
    return;
  }
  for (parser.p_ = start;; ++parser.p_) {
    int c = parser.at(parser.p_);
    parser.path_step(c, true);
    if (c == kEof) break;
  }
  url.path_ = std::move(parser.url_.path_);
}

std::optional<WebUrl> WebUrl::parse(std::string_view input, const WebUrl* base) {
  return UrlParser(preprocess(input), base).run();
}

bool WebUrl::path_is_empty() const {
  if (const auto* opaque = std::get_if<std::string>(&path_)) return opaque->empty();
  return std::get<std::vector<std::string>>(path_).empty();
}

std::string WebUrl::path() const {
  if (const auto* opaque = std::get_if<std::string>(&path_)) return *opaque;
  std::string out;
  for (const std::string& segment : std::get<std::vector<std::string>>(path_)) {
    out.push_back('/');
    out += segment;
  }
  return out;
}

void WebUrl::set_path(std::string_view path) {
  if (has_opaque_path()) return;
  UrlParser::parse_path_only(*this, path);
}

std::string WebUrl::serialize() const {
  std::string out = scheme_ + ":";
  if (host_) {
    out += "//";
    if (!username_.empty() || !password_.empty()) {
      out += username_;
      if (!password_.empty()) out += ":" + password_;
      out += "@";
    }
    out += *host_;
    if (port_) out += fmt::format(":{}", *port_);
  } else if (!has_opaque_path()) {
    const auto& segments = std::get<std::vector<std::string>>(path_);
    if (segments.size() > 1 && segments.front().empty()) out += "/.";
  }
  out += path();
  if (query_) out += "?" + *query_;
  if (fragment_) out += "#" + *fragment_;
  return out;
}

}  // namespace velm::link_preview
