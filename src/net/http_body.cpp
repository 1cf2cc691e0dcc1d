/*
 * Works out from a message's headers how its body is delimited, then cuts that body out of the
 * bytes as they arrive. request_body or response_body picks the framing, and BodyReader::take is
 * then given each read in order. The stage, the count still due and any partial line stay in the
 * reader between calls, so a read may end anywhere, even between a CR and its LF. A chunked body
 * cycles through size line, data and data end until a zero size leads to the trailers.
 */
#include "net/http_body.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <charconv>
#include <ranges>

#include "shell/ascii_case.h"

namespace velm::net {
namespace {

// A chunk's size line with its extensions, and all trailer lines together.
constexpr std::size_t kMaxSizeLineBytes = 4096;
constexpr std::size_t kMaxTrailerBytes = 16 * 1024;
// Fifteen hexadecimal digits hold at most 60 bits, so a size that passes this limit fits in 64
// bits. Leading zeros count as digits too.
constexpr int kMaxSizeDigits = 15;

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// "1a" or "1a;name=value": the size, in hexadecimal digits only.
std::optional<std::uint64_t> chunk_size(std::string_view line) {
  const std::string_view digits = line.substr(0, line.find(';'));
  if (digits.empty() || digits.size() > kMaxSizeDigits) return std::nullopt;
  std::uint64_t size = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), size, 16);
  // from_chars stops at the first character that is no digit, so "1a " and "0x1a" parse in part
  // and are refused here.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return size;
}

// The unsigned parameter keeps bytes from 0x80 up from turning negative and counting as control
// characters. A CR inside a line is refused, a tab is not.
bool has_control_character(std::string_view text) {
  return std::ranges::any_of(text,
                             [](unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7f; });
}

}  // namespace

// Consumes at most one line. When the input runs out first, it also returns ok, and the start of
// the line waits in line_ for the next read.
Status BodyReader::take_line(std::string_view& received, std::string& out) {
  const std::size_t limit = stage_ == Stage::SizeLine ? kMaxSizeLineBytes : kMaxTrailerBytes;
  while (!received.empty()) {
    const char c = received.front();
    received.remove_prefix(1);
    // Counted across all trailer lines, line ends included: line_ is emptied after each line, so
    // its size alone would let endless short trailers through.
    if (stage_ == Stage::Trailers && ++trailer_bytes_ > limit) return fail("trailers too long");
    if (c != '\n') {
      line_ += c;
      if (line_.size() > limit) return fail("chunk line too long");
      continue;
    }
    if (!line_.ends_with('\r')) return fail("a chunk line ends without CR");
    line_.pop_back();
    if (has_control_character(line_)) return fail("a control character in a chunk line");
    if (stage_ == Stage::SizeLine) {
      auto size = chunk_size(line_);
      if (!size) return fail("a chunk size that is not a number");
      left_ = *size;
      stage_ = left_ == 0 ? Stage::Trailers : Stage::Data;
      // Written afresh from the number, so "1A;x=y" goes out as "1a". A zero size is held back
      // until the trailers have ended, and the trailer lines themselves are dropped.
      if (left_ != 0) out += fmt::format("{:x}\r\n", left_);
    } else if (line_.empty()) {
      stage_ = Stage::Done;
      out += "0\r\n\r\n";
    }
    line_.clear();
    return ok();
  }
  return ok();
}

Result<std::string> BodyReader::take(std::string_view received) {
  std::string out;
  if (kind_ == Kind::UntilClose) return std::string(received);
  while (!received.empty() && stage_ != Stage::Done) {
    switch (stage_) {
      case Stage::SizeLine:
      case Stage::Trailers:
        if (auto status = take_line(received, out); !status) return std::unexpected(status.error());
        break;
      case Stage::Data: {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(left_, received.size()));
        // Data is passed on as it comes, even when the chunk is incomplete; its size line has
        // already gone out.
        out.append(received.substr(0, n));
        received.remove_prefix(n);
        left_ -= n;
        if (left_ == 0) stage_ = kind_ == Kind::Chunked ? Stage::DataEnd : Stage::Done;
        break;
      }
      case Stage::DataEnd:
        // Taken byte by byte because the CR and the LF may come in separate reads. line_ is empty
        // at first, since take_line cleared it after the size line.
        line_ += received.front();
        received.remove_prefix(1);
        if (line_.size() < 2) break;
        if (line_ != "\r\n") return fail("a chunk's data does not end with CRLF");
        line_.clear();
        out += "\r\n";
        stage_ = Stage::SizeLine;
        break;
      case Stage::Done:
        break;
    }
  }
  return out;
}

Result<BodyReader> request_body(SoupMessageHeaders* headers) {
  const char* encoding = soup_message_headers_get_list(headers, "Transfer-Encoding");
  const char* length = soup_message_headers_get_list(headers, "Content-Length");
  if (encoding != nullptr) {
    if (length != nullptr) return fail("both Transfer-Encoding and Content-Length");
    // Repeated headers are joined into one list, so "chunked, chunked" fails this comparison as
    // well.
    if (lower_case(trimmed(encoding)) != "chunked")
      return fail("a transfer coding other than chunked");
    return BodyReader::chunked();
  }
  if (length == nullptr) return BodyReader::none();
  // Repeated headers come joined by ", ": each must give the same number.
  std::optional<std::uint64_t> bytes;
  for (auto part : std::string_view(length) | std::views::split(',')) {
    const std::string_view value = trimmed(std::string_view(part.begin(), part.end()));
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    // "5, 5" gives 5, while "5, 6", "5,", "+5" and a number beyond 64 bits are refused.
    if (value.empty() || error != std::errc() || end != value.data() + value.size() ||
        (bytes && *bytes != number)) {
      return fail("a Content-Length that is not one number");
    }
    bytes = number;
  }
  // An empty header value splits into no parts at all, so the loop never ran.
  if (!bytes) return fail("a Content-Length that is not one number");
  return BodyReader::length(*bytes);
}

BodyReader response_body(SoupMessageHeaders* headers, std::string_view method, unsigned status) {
  // These responses have no body whatever their headers declare; a HEAD answer may well carry the
  // Content-Length that a GET would have had.
  if (method == "HEAD" || SOUP_STATUS_IS_INFORMATIONAL(status) ||
      status == SOUP_STATUS_NO_CONTENT || status == SOUP_STATUS_NOT_MODIFIED) {
    return BodyReader::none();
  }
  switch (soup_message_headers_get_encoding(headers)) {
    case SOUP_ENCODING_CHUNKED:
      return BodyReader::chunked();
    case SOUP_ENCODING_CONTENT_LENGTH:
      return BodyReader::length(
          static_cast<std::uint64_t>(soup_message_headers_get_content_length(headers)));
    case SOUP_ENCODING_NONE:
      return BodyReader::none();
    default:
      return BodyReader::until_close();
  }
}

}  // namespace velm::net
