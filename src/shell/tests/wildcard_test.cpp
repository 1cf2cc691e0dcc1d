/*
 * Checks WildcardPattern against whole texts, one table row per test: case counts, and a pattern
 * has to cover the text to its end.
 */
#include "shell/wildcard.h"

#include <gtest/gtest.h>

namespace velm::shell {
namespace {

struct Case {
  const char* pattern;
  const char* text;
  bool matches;
};

class WildcardTest : public testing::TestWithParam<Case> {};

TEST_P(WildcardTest, MatchesWholeText) {
  const Case& c = GetParam();
  EXPECT_EQ(WildcardPattern(c.pattern).matches(c.text), c.matches) << c.pattern << " ~ " << c.text;
}

// "*" may stand for nothing, as in "modal-" and the empty text. [!a] matches any character but a,
// and an unclosed "[" is an ordinary character. "*b*b" matches abab with each star taking one a.
INSTANTIATE_TEST_SUITE_P(
    Cases, WildcardTest,
    testing::Values(Case{"main", "main", true}, Case{"main", "Main", false},
                    Case{"main", "main2", false}, Case{"modal-*", "modal-settings", true},
                    Case{"modal-*", "modal-", true}, Case{"m?in", "main", true},
                    Case{"m[a-c]in", "mbin", true}, Case{"m[!a]in", "main", false},
                    Case{"https://*", "https://a.example/x/y?z", true},
                    Case{"https://*", "http://a.example", false}, Case{"*", "", true},
                    Case{"tel:*", "tel:+8613800000000", true}, Case{"a[", "a[", true},
                    Case{"*.js", "assets/app.js", true}, Case{"*b*b", "abab", true}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
}  // namespace velm::shell
