/*
 * Matches a text against a shell wildcard in one loop, without recursion. matches walks pattern
 * and text with two indexes and remembers just the latest star; on a mismatch it goes back there
 * and lets the star take one more character. match_class judges a bracket class for it and tells
 * where the pattern goes on.
 */
#include "shell/wildcard.h"

#include <cstddef>
#include <optional>

namespace velm::shell {
namespace {

// Matches the class starting at pattern[at] == '[' against c. Answers the index just past the
// class and whether c is in it, or nothing when the class is not closed.
std::optional<std::pair<std::size_t, bool>> match_class(std::string_view pattern, std::size_t at,
                                                        char c) {
  std::size_t i = at + 1;
  bool negated = false;
  if (i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^')) {
    negated = true;
    ++i;
  }
  bool found = false;
  // A "]" straight after the opening is a member, so "[]a]" holds "]" and "a".
  bool first = true;
  while (i < pattern.size() && (first || pattern[i] != ']')) {
    first = false;
    char low = pattern[i];
    char high = low;
    // A "-" just before the closing bracket makes no range: "[a-]" holds "a" and "-".
    if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
      high = pattern[i + 2];
      i += 3;
    } else {
      ++i;
    }
    if (low <= c && c <= high) found = true;
  }
  if (i >= pattern.size()) return std::nullopt;
  return std::pair{i + 1, found != negated};
}

}  // namespace

bool WildcardPattern::matches(std::string_view text) const {
  std::string_view pattern = pattern_;
  std::size_t p = 0;
  std::size_t t = 0;
  std::optional<std::size_t> star_p;
  std::size_t star_t = 0;
  while (t < text.size()) {
    if (p < pattern.size()) {
      char pc = pattern[p];
      if (pc == '*') {
        star_p = p++;
        star_t = t;
        continue;
      }
      if (pc == '?') {
        ++p;
        ++t;
        continue;
      }
      if (pc == '[') {
        if (auto cls = match_class(pattern, p, text[t])) {
          if (cls->second) {
            p = cls->first;
            ++t;
            continue;
          }
        } else if (text[t] == '[') {
          ++p;
          ++t;
          continue;
        }
      } else if (pc == text[t]) {
        ++p;
        ++t;
        continue;
      }
    }
    // With "a*bc" on "abbc", "c" fails against the second "b"; the star then takes the first "b"
    // and "bc" fits the rest.
    if (!star_p) return false;
    p = *star_p + 1;
    t = ++star_t;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace velm::shell
