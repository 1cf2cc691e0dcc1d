/*
 * Checks the white space and UTF-8 repair helpers against literal byte strings. The trimming and
 * splitting cases mix ASCII with wider Unicode spaces, and the repair cases fix the exact number
 * of U+FFFD per input.
 */
#include <gtest/gtest.h>

#include "emoji_cache/unicode_text.h"

namespace velm::text {
namespace {

TEST(UnicodeTextTest, TrimsEveryUnicodeWhiteSpace) {
  EXPECT_EQ(trim("\u3000\u00A0 a b\t\u2028\u0085"), "a b");
  EXPECT_EQ(trim("\u200B"), "\u200B");  // zero width space is not White_Space
  EXPECT_EQ(trim(" \u2000\u200A "), "");
  EXPECT_TRUE(is_blank("\r\n\u202F\u205F"));
  EXPECT_FALSE(is_blank(" x "));
}

TEST(UnicodeTextTest, SplitsAtRunsOfWhiteSpace) {
  auto pieces = split_on_white_space("  Hello\n\tWorld\u3000 ");
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0], "Hello");
  EXPECT_EQ(pieces[1], "World");
  EXPECT_TRUE(split_on_white_space(" \u00A0 ").empty());
}

struct Utf8Case {
  std::string input;
  std::string expected;
};

TEST(UnicodeTextTest, ReplacesEachMaximalIllFormedSubpart) {
  const std::string fffd = "\xEF\xBF\xBD";
  // After ED the second byte may only be 80 to 9F, so ED A0 80 yields one replacement for ED and
  // one for each stray continuation byte, three in all.
  const Utf8Case cases[] = {
      {"plain 中文", "plain 中文"},
      {"cut \xE4\xB8", "cut " + fffd},                  // a character cut at the end
      {"\xC0\xAF", fffd + fffd},                        // overlong
      {"\xED\xA0\x80", fffd + fffd + fffd},             // surrogate
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // above U+10FFFF
      {"a\x80z", "a" + fffd + "z"},
      {"\xF0\x9F\x98", fffd},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_valid_utf8(c.input), c.expected) << c.input;
    // The repaired text must itself count as valid.
    EXPECT_TRUE(is_valid_utf8(to_valid_utf8(c.input)));
  }
  EXPECT_FALSE(is_valid_utf8("\xE4\xB8"));
}

}  // namespace
}  // namespace velm::text
