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

// Fuzzing's slow input: containers under one long key. Every container once copied its parent's
// pointer text, so this text took time and memory in the square of its length; now pointers are
// built for duplicated members only, and those are bounded by the text's length.
TEST(PayloadTest, LongKeysCostWorkInTheLengthOfTheText) {
  const std::string key(330'000, 'k');
  std::string containers;
  for (int i = 0; i < 110'000; ++i) containers += "{},";
  containers.pop_back();
  auto parsed = parse_json_payload("{\"" + key + "\":[" + containers + "]}");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->value[key].size(), 110'000u);
  EXPECT_TRUE(parsed->duplicate_members.empty());

  auto one = parse_json_payload("{\"" + key + "\":[{},{\"a~/\":1,\"a~/\":2}]}");
  ASSERT_TRUE(one);
  EXPECT_EQ(one->duplicate_members, (std::set<std::string>{"/" + key + "/1/a~0~1"}));

  std::string duplicated;
  for (int i = 0; i < 1'000; ++i) duplicated += R"({"a":0,"a":1},)";
  duplicated.pop_back();
  const std::string text = "{\"" + key + "\":[" + duplicated + "]}";
  auto refused = parse_json_payload(text);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "invalid JSON payload: too many duplicated members");
  // Short pointers under short keys are all kept.
  auto kept = parse_json_payload("{\"k\":[" + duplicated + "]}");
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->duplicate_members.size(), 1'000u);
  EXPECT_TRUE(kept->duplicate_members.contains("/k/999/a"));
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
