#include "remembered_accounts/text_trim.h"

#include <gtest/gtest.h>

namespace velm::remembered_accounts {
namespace {

struct TrimCase {
  const char* text;
  const char* trimmed;
};

class TrimTest : public testing::TestWithParam<TrimCase> {};

TEST_P(TrimTest, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
  EXPECT_EQ(trim_white_space(GetParam().text), GetParam().trimmed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrimTest,
    testing::Values(TrimCase{"alice", "alice"}, TrimCase{"", ""}, TrimCase{"  alice  ", "alice"},
                    TrimCase{"\t\n\v\f\r alice\r\n", "alice"},
                    TrimCase{"a b\tc", "a b\tc"},                // inner white space stays
                    TrimCase{"\u00A0alice\u00A0", "alice"},      // no-break space
                    TrimCase{"\u3000\u3000用户\u3000", "用户"},  // ideographic space
                    TrimCase{"\u0085\u1680\u2000\u200A\u2028\u2029\u202F\u205Fx", "x"},
                    TrimCase{"x\u0085\u1680\u2000\u200A\u2028\u2029\u202F\u205F", "x"},
                    TrimCase{" \u3000 \t", ""},                       // only white space
                    TrimCase{"\u200Bx\u200B", "\u200Bx\u200B"},       // zero-width space is not
                    TrimCase{"\uFEFFx", "\uFEFFx"},                   // nor the byte-order mark
                    TrimCase{"\u00A1x\u00A1", "\u00A1x\u00A1"},       // a neighbour of U+00A0
                    TrimCase{"\xA0x", "\xA0x"},                       // lone continuation byte
                    TrimCase{"x \xC2", "x \xC2"},                     // cut-off sequence
                    TrimCase{"\xC0\xA0x", "\xC0\xA0x"},               // overlong space
                    TrimCase{"\xE3\x80x", "\xE3\x80x"},               // cut-off U+3000
                    TrimCase{" \xE3\x80\x80\xE3\x80", "\xE3\x80"}));  // white space, then junk

}  // namespace
}  // namespace velm::remembered_accounts
