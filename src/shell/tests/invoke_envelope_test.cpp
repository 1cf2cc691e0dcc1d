#include "shell/invoke_envelope.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velm::shell {
namespace {

constexpr std::string_view kToken = "0123456789abcdef0123456789abcdef";

std::string envelope(std::string_view rest) {
  return "{\"token\":\"" + std::string(kToken) + "\"," + std::string(rest) + "}";
}

std::string nested(std::size_t levels) {
  return std::string(levels, '[') + std::string(levels, ']');
}

TEST(InvokeEnvelope, ReadsTheBridgesMessagesAndRefusesTheRestBeforeParsing) {
  struct Case {
    std::string name;
    std::string message;
    std::optional<InvokeEnvelope> read;  // nothing: refused with `error`
    std::string error;
  };
  // Messages of a given length that fail at once past the token: the size alone is checked.
  auto sized = [](std::size_t length) {
    std::string message = envelope("\"cmd\":");
    message.resize(length, 'x');
    return message;
  };
  const Case cases[] = {
      {"a call", envelope(R"("cmd":"echo","payload":"{\"a\":1}")"),
       InvokeEnvelope{"echo", "{\"a\":1}"}, ""},
      {"no payload", envelope(R"("cmd":"echo")"), InvokeEnvelope{"echo", "{}"}, ""},
      {"at the size limit", sized(kMaxInvokeMessageBytes), std::nullopt, "invalid invoke message"},
      {"above the size limit", sized(kMaxInvokeMessageBytes + 1), std::nullopt,
       "invoke message too large"},
      // Deeper than any parser should be asked to go, and malformed past the token too: only the
      // size decides.
      {"a deep message without the token", "{\"cmd\":\"x\",\"junk\":" + nested(1 << 20) + "}",
       std::nullopt, "invoke message refused"},
      {"the token later in the message", R"({"cmd":"echo","token":")" + std::string(kToken) + "\"}",
       std::nullopt, "invoke message refused"},
      {"a wrong token", R"({"token":"0123456789abcdef0123456789abcdee","cmd":"echo"})",
       std::nullopt, "invoke message refused"},
      {"a token prefix", R"({"token":"0123456789abcdef","cmd":"echo"})", std::nullopt,
       "invoke message refused"},
      {"empty", "", std::nullopt, "invoke message refused"},
      {"deep after the token", envelope("\"cmd\":\"x\",\"junk\":" + nested(33)), std::nullopt,
       "invalid invoke message"},
      {"as deep as payloads may be", envelope("\"cmd\":\"x\",\"junk\":" + nested(31)),
       InvokeEnvelope{"x", "{}"}, ""},
      {"not JSON after the token", envelope("\"cmd\":"), std::nullopt, "invalid invoke message"},
      {"a command that is not text", envelope("\"cmd\":1"), std::nullopt, "invalid invoke message"},
      {"a second token", envelope(R"("token":"other","cmd":"echo")"), std::nullopt,
       "invalid invoke message"},
  };
  // The largest real message: a window writing one part of a large file, with a long path;
  // counted around an empty part's data.
  const std::string around = envelope(R"("cmd":"plugin:fs|write_file","payload":"{\"path\":\")" +
                                      std::string(4096, 'p') + R"(\",\"data\":\"\"}")");
  EXPECT_LE(around.size() + (kMaxWriteChunkBytes + 2) / 3 * 4, kMaxInvokeMessageBytes);
  for (const Case& c : cases) {
    auto read = read_invoke_envelope(c.message, kToken);
    if (c.read) {
      ASSERT_TRUE(read) << c.name << ": " << read.error().message;
      EXPECT_EQ(*read, *c.read) << c.name;
    } else {
      ASSERT_FALSE(read) << c.name;
      EXPECT_EQ(read.error().message, c.error) << c.name;
    }
  }
}

}  // namespace
}  // namespace velm::shell
