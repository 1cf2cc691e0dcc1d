#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/json.h"
#include "shell/result.h"

namespace velm::config {

// The runtime configuration's scrambling, defined once in runtime-config/scramble.json and
// shared with the front end's decoder: byte i of the UTF-8 text is mixed with table[i mod n]
// and its position, then written as two symbols of the 16-symbol alphabet, high nibble first.
class ScrambleDefinition {
 public:
  static Result<ScrambleDefinition> parse(std::string_view json_text);

  std::string scramble(std::string_view text) const;
  Result<std::string> unscramble(std::string_view symbols) const;

 private:
  std::uint8_t mix(std::uint8_t byte, std::size_t position) const;

  std::string alphabet_;
  std::vector<std::uint8_t> table_;
};

}  // namespace velm::config
