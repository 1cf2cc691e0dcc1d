#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shell/result.h"

typedef struct _SoupMessageHeaders SoupMessageHeaders;

namespace velm::net {

// Reads the body of one HTTP/1.1 message as its head frames it, so that nothing after the body
// (a pipelined request, say) is taken for part of it. A chunked body is passed on in chunks of
// the reader's own writing: sizes in plain hexadecimal, no extensions, no trailers, so that the
// next hop reads the same body whatever its parser is.
class BodyReader {
 public:
  static BodyReader none() { return BodyReader(Kind::Length, 0); }
  static BodyReader length(std::uint64_t bytes) { return BodyReader(Kind::Length, bytes); }
  static BodyReader chunked() { return BodyReader(Kind::Chunked, 0); }
  static BodyReader until_close() { return BodyReader(Kind::UntilClose, 0); }

  // The body's bytes in `received` (what came after the head, then further reads), to pass on;
  // bytes after the body's end are left out. Fails on chunked framing that is broken.
  Result<std::string> take(std::string_view received);
  // The body ended (a body that lasts until the connection closes never does).
  bool done() const { return kind_ != Kind::UntilClose && stage_ == Stage::Done; }
  // The body is all that comes until the connection closes.
  bool ends_at_close() const { return kind_ == Kind::UntilClose; }

 private:
  enum class Kind { Length, Chunked, UntilClose };
  enum class Stage { SizeLine, Data, DataEnd, Trailers, Done };
  BodyReader(Kind kind, std::uint64_t left)
      : kind_(kind),
        stage_(kind == Kind::Chunked ? Stage::SizeLine : (left == 0 ? Stage::Done : Stage::Data)),
        left_(left) {}

  Status take_line(std::string_view& received, std::string& out);

  Kind kind_;
  Stage stage_;
  std::uint64_t left_;  // bytes of the body (or of the current chunk) still to come
  std::string line_;    // a chunk's size line or a trailer line, until its end arrives
  std::size_t trailer_bytes_ = 0;
};

// How a request's body is framed. Refuses what two parsers could read differently: a
// Transfer-Encoding other than "chunked" alone, one beside a Content-Length, or lengths that
// disagree or are not numbers.
Result<BodyReader> request_body(SoupMessageHeaders* headers);

// How a response to a request of `method` with this status is framed, as the web view reads it.
BodyReader response_body(SoupMessageHeaders* headers, std::string_view method, unsigned status);

}  // namespace velm::net
