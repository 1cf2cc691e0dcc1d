#include "config/runtime_scramble.h"

#include <gtest/gtest.h>

#include <fstream>

#include "config/runtime_secret_payload.h"

namespace velm::config {
namespace {

std::string read(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ScrambleDefinition definition() {
  auto parsed = ScrambleDefinition::parse(read(VELM_SCRAMBLE_JSON));
  EXPECT_TRUE(parsed) << (parsed ? "" : parsed.error().message);
  return *parsed;
}

TEST(RuntimeScrambleTest, RoundTripsUtf8Text) {
  ScrambleDefinition scramble = definition();
  std::string text = R"({"name":"线路","url":"https://a.example/x?y=1"})";
  std::string symbols = scramble.scramble(text);
  EXPECT_EQ(symbols.size(), text.size() * 2);
  EXPECT_EQ(*scramble.unscramble(symbols), text);
}

TEST(RuntimeScrambleTest, RefusesMalformedText) {
  ScrambleDefinition scramble = definition();
  EXPECT_EQ(scramble.unscramble("QmZ").error().message, "Invalid runtime secret payload length");
  EXPECT_EQ(scramble.unscramble("Q!").error().message, "Invalid runtime secret payload alphabet");
}

TEST(RuntimeScrambleTest, CompiledPayloadIsTheConfigurationFile) {
  auto text = definition().unscramble(runtime_secret_payload());
  ASSERT_TRUE(text);
  EXPECT_EQ(Json::parse(*text), Json::parse(read(VELM_RUNTIME_CONFIG_FILE)));
}

TEST(RuntimeScrambleTest, DefinitionIsChecked) {
  EXPECT_FALSE(ScrambleDefinition::parse(R"({"alphabet":"abc","table":[1]})"));
  EXPECT_FALSE(ScrambleDefinition::parse(R"({"alphabet":"0123456789abcdef","table":[]})"));
  EXPECT_FALSE(ScrambleDefinition::parse(R"({"alphabet":"0123456789abcdef","table":[256]})"));
  EXPECT_FALSE(ScrambleDefinition::parse("not json"));
}

}  // namespace
}  // namespace velm::config
