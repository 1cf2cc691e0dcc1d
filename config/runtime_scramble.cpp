#include "config/runtime_scramble.h"

#include <set>

namespace velm::config {

Result<ScrambleDefinition> ScrambleDefinition::parse(std::string_view json_text) {
  Json definition = Json::parse(json_text, nullptr, false);
  if (!definition.is_object() || !definition["alphabet"].is_string() ||
      !definition["table"].is_array()) {
    return fail("scramble definition needs an alphabet and a table");
  }
  ScrambleDefinition result;
  result.alphabet_ = definition["alphabet"].get<std::string>();
  if (result.alphabet_.size() != 16 ||
      std::set<char>(result.alphabet_.begin(), result.alphabet_.end()).size() != 16) {
    return fail("scramble alphabet must hold 16 distinct symbols");
  }
  for (const Json& entry : definition["table"]) {
    if (!entry.is_number_unsigned() || entry.get<unsigned>() > 255) {
      return fail("scramble table entries must be bytes");
    }
    result.table_.push_back(static_cast<std::uint8_t>(entry.get<unsigned>()));
  }
  if (result.table_.empty()) return fail("scramble table must not be empty");
  return result;
}

std::uint8_t ScrambleDefinition::mix(std::uint8_t byte, std::size_t position) const {
  return static_cast<std::uint8_t>(byte ^ table_[position % table_.size()] ^ (position & 0xff));
}

std::string ScrambleDefinition::scramble(std::string_view text) const {
  std::string symbols;
  symbols.reserve(text.size() * 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint8_t mixed = mix(static_cast<std::uint8_t>(text[i]), i);
    symbols += alphabet_[mixed >> 4];
    symbols += alphabet_[mixed & 0x0f];
  }
  return symbols;
}

Result<std::string> ScrambleDefinition::unscramble(std::string_view symbols) const {
  if (symbols.size() % 2 != 0) return fail("Invalid runtime secret payload length");
  std::string text;
  text.reserve(symbols.size() / 2);
  for (std::size_t i = 0; i < symbols.size(); i += 2) {
    auto high = alphabet_.find(symbols[i]);
    auto low = alphabet_.find(symbols[i + 1]);
    if (high == std::string::npos || low == std::string::npos) {
      return fail("Invalid runtime secret payload alphabet");
    }
    text += static_cast<char>(mix(static_cast<std::uint8_t>(high << 4 | low), i / 2));
  }
  return text;
}

}  // namespace velm::config
