#pragma once

#include <string>
#include <string_view>

namespace velm::shell {

// A shell wildcard over a whole text: "*" any run of characters ("/" included), "?" one
// character, "[...]" one character of a class ("[!...]" or "[^...]" negated, "a-z" ranges).
// Case counts. A malformed class ("[" without "]") matches a literal "[".
class WildcardPattern {
 public:
  explicit WildcardPattern(std::string pattern) : pattern_(std::move(pattern)) {}

  bool matches(std::string_view text) const;
  const std::string& text() const { return pattern_; }

 private:
  std::string pattern_;
};

}  // namespace velm::shell
