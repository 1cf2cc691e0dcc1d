/*
 * Checks that trim_unicode_space strips Unicode white space from both ends of a text and keeps the
 * rest.
 */
#include "lib/unicode_space.h"

#include <gtest/gtest.h>

namespace velm {
namespace {

TEST(UnicodeSpaceTest, TrimsWhiteSpaceOfEveryWidthAtBothEnds) {
  // Inner spaces, zero width spaces and bytes that are not valid UTF-8 stay.
  const std::pair<const char*, const char*> cases[] = {
      {"  hide\n", "hide"},
      {"\t\v\f\r x \u0085", "x"},
      {"\u00a0\u1680\u2000\u200a\u2028\u2029\u202f\u205f\u3000a b\u3000", "a b"},
      {"\u200bzero width stays\u200b", "\u200bzero width stays\u200b"},
      {"", ""},
      {"   ", ""},
      {"\xff broken \xfe", "\xff broken \xfe"},
      {" 日本 ", "日本"}};
  for (const auto& [text, trimmed] : cases) EXPECT_EQ(trim_unicode_space(text), trimmed) << text;
}

}  // namespace
}  // namespace velm
