#include "shell/payload.h"

#include <gtest/gtest.h>

#include "shell/page_message.h"

namespace velm::shell {
namespace {

TEST(PayloadTest, RecordsDuplicatedMembersByPointer) {
  auto parsed = parse_json_payload(
      R"({"record":{"account":"a","account":"b","password":""},"key":1,"key":2,"list":[{"x":1,"x":2}]})");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->value["record"]["account"], "b");
  EXPECT_EQ(parsed->duplicate_members,
            (std::set<std::string>{"/key", "/list/0/x", "/record/account"}));
}

TEST(PayloadTest, NoDuplicatesInPlainObjects) {
  auto parsed = parse_json_payload(R"({"a":{"b":1},"c":{"b":2}})");
  ASSERT_TRUE(parsed);
  EXPECT_TRUE(parsed->duplicate_members.empty());
}

TEST(PayloadTest, MalformedTextFails) { EXPECT_FALSE(parse_json_payload("{\"a\":")); }

std::string nested_arrays(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

TEST(PayloadTest, NestingIsBoundedAtThirtyTwoLevels) {
  EXPECT_TRUE(parse_json_payload(nested_arrays(32)));
  EXPECT_TRUE(parse_json_payload(R"({"a":)" + nested_arrays(31) + "}"));
  for (std::size_t depth : {33u, 30'000u}) {
    auto parsed = parse_json_payload(nested_arrays(depth));
    ASSERT_FALSE(parsed) << depth;
    EXPECT_EQ(parsed.error().message, "invalid JSON payload: nested deeper than 32 levels");
  }
  auto object = parse_json_payload(R"({"a":)" + nested_arrays(32) + "}");
  ASSERT_FALSE(object);
}

TEST(PageMessageTest, ScriptLiteralKeepsHostileTextInert) {
  std::string hostile = "\"</script><script>alert(1)</script>\\\u2028\u2029'";
  std::string literal = script_string_literal(hostile);
  EXPECT_EQ(literal.find("</script>"), std::string::npos);
  EXPECT_EQ(literal.find("\u2028"), std::string::npos);
  EXPECT_EQ(literal.find("\u2029"), std::string::npos);
  // Still a JSON string of the same text.
  EXPECT_EQ(Json::parse(literal).get<std::string>(), hostile);
}

}  // namespace
}  // namespace velm::shell
