#include "net/http_body.h"

#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <memory>
#include <string>
#include <vector>

namespace velm::net {
namespace {

// What the reader passes on of `parts`, taken one after the other; "!" alone once it fails.
std::string read_through(BodyReader reader, const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) {
    auto taken = reader.take(part);
    if (!taken) return "!";
    out += *taken;
  }
  return out + (reader.done() ? "|" : "");
}

// Every byte on its own, as a slow client sends them.
std::vector<std::string> bytes_of(const std::string& text) {
  std::vector<std::string> bytes;
  for (char c : text) bytes.emplace_back(1, c);
  return bytes;
}

TEST(BodyReaderTest, PassesOnTheDeclaredBodyAndNothingAfterIt) {
  const std::string pipelined = "GET http://10.0.0.1/ HTTP/1.1\r\n\r\n";
  const struct {
    const char* name;
    BodyReader reader;
    std::string received;
    std::string passed;  // "|" at the end: the body ended; "!": the framing is broken
  } cases[] = {
      {"no body", BodyReader::none(), pipelined, "|"},
      {"a length", BodyReader::length(5), "hello" + pipelined, "hello|"},
      {"a length not all here", BodyReader::length(9), "hello", "hello"},
      {"chunks, extensions and trailers", BodyReader::chunked(),
       "5;name=value\r\nhello\r\nA\r\n0123456789\r\n0\r\nTrailer: x\r\n\r\n" + pipelined,
       "5\r\nhello\r\na\r\n0123456789\r\n0\r\n\r\n|"},
      {"chunks not all here", BodyReader::chunked(), "5\r\nhel", "5\r\nhel"},
      {"a size line without CR", BodyReader::chunked(), "5\nhello\r\n0\r\n\r\n", "!"},
      {"a size that is not hexadecimal", BodyReader::chunked(), "0x5\r\nhello\r\n", "!"},
      {"a negative size", BodyReader::chunked(), "-5\r\nhello\r\n", "!"},
      {"a size past 64 bits", BodyReader::chunked(), "fffffffffffffffff\r\n", "!"},
      {"no size", BodyReader::chunked(), ";ext\r\n", "!"},
      {"data longer than its size", BodyReader::chunked(), "2\r\nhello\r\n", "!"},
      {"a control character in an extension", BodyReader::chunked(), "1;a\x01\r\n", "!"},
      {"a size line that never ends", BodyReader::chunked(), std::string(5000, '0'), "!"},
      {"until the connection closes", BodyReader::until_close(), "all" + pipelined,
       "all" + pipelined},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_through(c.reader, {c.received}), c.passed) << c.name;
    // The same bytes in any pieces give the same body.
    EXPECT_EQ(read_through(c.reader, bytes_of(c.received)), c.passed) << c.name << ", bytewise";
  }
}

struct HeadersDeleter {
  void operator()(SoupMessageHeaders* headers) const { soup_message_headers_unref(headers); }
};
using Headers = std::unique_ptr<SoupMessageHeaders, HeadersDeleter>;

// The headers of a head that has `fields`, as the proxy parses them.
Headers headers_of(SoupMessageHeadersType type,
                   const std::vector<std::pair<const char*, const char*>>& fields) {
  std::string text =
      type == SOUP_MESSAGE_HEADERS_REQUEST ? "POST / HTTP/1.1\r\n" : "HTTP/1.1 200 OK\r\n";
  for (const auto& [name, value] : fields) text += std::string(name) + ": " + value + "\r\n";
  Headers headers(soup_message_headers_new(type));
  if (type == SOUP_MESSAGE_HEADERS_REQUEST) {
    EXPECT_EQ(soup_headers_parse_request(text.data(), static_cast<int>(text.size()), headers.get(),
                                         nullptr, nullptr, nullptr),
              SOUP_STATUS_OK);
  } else {
    EXPECT_TRUE(soup_headers_parse_response(text.data(), static_cast<int>(text.size()),
                                            headers.get(), nullptr, nullptr, nullptr));
  }
  return headers;
}

TEST(BodyReaderTest, ARequestIsFramedOneWayOrRefused) {
  const std::string body = "5\r\nhello\r\n0\r\n\r\n";
  const struct {
    std::vector<std::pair<const char*, const char*>> fields;
    std::string passed;  // of `body`; "refused" when the framing is refused
  } cases[] = {
      {{}, "|"},
      {{{"Content-Length", "3"}}, "5\r\n|"},
      {{{"Content-Length", "3"}, {"Content-Length", "3"}}, "5\r\n|"},
      {{{"Transfer-Encoding", "chunked"}}, "5\r\nhello\r\n0\r\n\r\n|"},
      {{{"Transfer-Encoding", "Chunked"}}, "5\r\nhello\r\n0\r\n\r\n|"},
      {{{"Content-Length", "3"}, {"Content-Length", "4"}}, "refused"},
      {{{"Content-Length", "+3"}}, "refused"},
      {{{"Content-Length", "3 3"}}, "refused"},
      {{{"Content-Length", ""}}, "refused"},
      {{{"Transfer-Encoding", "gzip, chunked"}}, "refused"},
      {{{"Transfer-Encoding", "chunked"}, {"Transfer-Encoding", "chunked"}}, "refused"},
      {{{"Transfer-Encoding", "chunked"}, {"Content-Length", "3"}}, "refused"},
  };
  for (const auto& c : cases) {
    Headers headers = headers_of(SOUP_MESSAGE_HEADERS_REQUEST, c.fields);
    auto reader = request_body(headers.get());
    const std::string passed = reader ? read_through(*reader, {body}) : "refused";
    EXPECT_EQ(passed, c.passed) << (c.fields.empty() ? "no header" : c.fields.front().second);
  }
}

TEST(BodyReaderTest, AnAnswerIsFramedAsTheWebViewReadsIt) {
  const std::string body = "5\r\nhello\r\n0\r\n\r\n";
  const struct {
    const char* method;
    unsigned status;
    std::vector<std::pair<const char*, const char*>> fields;
    std::string passed;
  } cases[] = {
      {"GET", 200, {{"Content-Length", "3"}}, "5\r\n|"},
      {"GET", 200, {{"Transfer-Encoding", "chunked"}}, "5\r\nhello\r\n0\r\n\r\n|"},
      {"GET", 200, {}, body},
      {"HEAD", 200, {{"Content-Length", "3"}}, "|"},
      {"GET", 204, {}, "|"},
      {"GET", 304, {{"Content-Length", "3"}}, "|"},
  };
  for (const auto& c : cases) {
    Headers headers = headers_of(SOUP_MESSAGE_HEADERS_RESPONSE, c.fields);
    EXPECT_EQ(read_through(response_body(headers.get(), c.method, c.status), {body}), c.passed)
        << c.method << " " << c.status;
  }
}

}  // namespace
}  // namespace velm::net
