/*
 * Checks how ArgReader takes typed values out of a command's payload and how it words its
 * refusals. Each test builds an invocation by hand and asks the reader for keys; no command runs.
 * The cases separate a key that is missing, null or of the wrong type, and a payload that is not
 * JSON at all.
 */
#include "lib/arg_reader.h"

#include <gtest/gtest.h>

namespace velm {
namespace {

// The text must be valid JSON, as the parse result is used unchecked. The command name matters
// only because it reappears in the messages, and the responder ignores whatever it is given.
shell::Invocation invocation(std::string_view json) {
  return shell::Invocation{"set_main_tray_unread_count", *shell::parse_json_payload(json), "main",
                           shell::Responder([](shell::InvokeOutcome) {})};
}

constexpr std::string_view kFrame =
    "invalid args `count` for command `set_main_tray_unread_count`: ";

// A case with a value expects success and leaves its cause unused; one without expects the common
// prefix followed by the cause.
struct IntegerCase {
  const char* json;
  std::optional<std::int64_t> value;
  const char* cause;
};

class IntegerReaderTest : public testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerReaderTest, ReadsSigned64BitIntegersOnly) {
  auto call = invocation(GetParam().json);
  auto read = ArgReader(call).integer("count");
  if (GetParam().value) {
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(*read, *GetParam().value);
  } else {
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message, std::string(kFrame) + GetParam().cause);
  }
}

// The limits are those of a signed 64-bit integer. One above the maximum, 9223372036854775808, is
// still an integer, so it is reported as an invalid value and not as an invalid type, and it must
// not wrap round. An array such as [1] has no keys, so it reads as a missing one. The tests are
// numbered because JSON text cannot serve as a test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, IntegerReaderTest,
    testing::Values(
        IntegerCase{R"({"count":-3})", -3, ""}, IntegerCase{R"({"count":0})", 0, ""},
        IntegerCase{R"({"count":9223372036854775807})", INT64_MAX, ""},
        IntegerCase{R"({"count":-9223372036854775808})", INT64_MIN, ""},
        IntegerCase{R"({"count":9223372036854775808})", std::nullopt,
                    "invalid value: integer `9223372036854775808`, expected i64"},
        IntegerCase{R"({"count":2.5})", std::nullopt,
                    "invalid type: floating point `2.5`, expected i64"},
        IntegerCase{R"({"count":"5"})", std::nullopt, "invalid type: string \"5\", expected i64"},
        IntegerCase{R"({"count":null})", std::nullopt, "invalid type: null, expected i64"},
        IntegerCase{R"({})", std::nullopt,
                    "command set_main_tray_unread_count missing required key count"},
        IntegerCase{R"([1])", std::nullopt,
                    "command set_main_tray_unread_count missing required key count"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Text comes back untrimmed, and the string "true" is not accepted as a boolean.
TEST(ArgReaderTest, TextAndYesNoKinds) {
  auto call = invocation(R"({"s":"  x ","b":true,"n":null,"wrong":"true"})");
  ArgReader args(call);
  EXPECT_EQ(*args.text("s"), "  x ");
  EXPECT_TRUE(*args.yes_no("b"));
  EXPECT_EQ(args.yes_no("wrong").error().message,
            "invalid args `wrong` for command `set_main_tray_unread_count`: invalid type: string "
            "\"true\", expected a boolean");
  EXPECT_EQ(args.text("b").error().message,
            "invalid args `b` for command `set_main_tray_unread_count`: invalid type: boolean "
            "`true`, expected a string");
  // Two layers are checked here: the outer result says whether reading succeeded, the inner
  // optional whether there was a value. Null and absent both succeed without one.
  EXPECT_FALSE(args.optional_text("n")->has_value());
  EXPECT_FALSE(args.optional_text("absent")->has_value());
  EXPECT_EQ(**args.optional_text("s"), "  x ");
  // Optional does not mean lenient: a value that is present with the wrong type makes the outer
  // result fail.
  EXPECT_FALSE(args.optional_yes_no("s"));
  EXPECT_FALSE(args.optional_yes_no("absent")->has_value());
}

TEST(ArgReaderTest, BytesPayloadFailsEveryKey) {
  shell::Invocation call{"frontend_debug_log", shell::BytesPayload{1, 2, 3}, "main",
                         shell::Responder([](shell::InvokeOutcome) {})};
  ArgReader args(call);
  EXPECT_EQ(args.text("message").error().message,
            "invalid args `message` for command `frontend_debug_log`: command frontend_debug_log "
            "expected a value for key message but the IPC call used a bytes payload");
  // An optional key fails as well, since bytes cannot show that the key was left out.
  EXPECT_FALSE(args.optional_text("message"));
}

}  // namespace
}  // namespace velm
