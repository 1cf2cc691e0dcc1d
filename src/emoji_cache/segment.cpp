#include "emoji_cache/segment.h"

#include <cstdint>

#include "emoji_cache/unicode_text.h"

namespace velm::emoji_cache {
namespace {

bool is_kept(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

// UTF-8 continuation bytes belong to the character before them, so they add no "_" of their
// own; an ill-formed byte counts as one character.
bool is_continuation(char c) { return (static_cast<std::uint8_t>(c) & 0xC0) == 0x80; }

std::string_view strip(std::string_view text, char c) {
  while (!text.empty() && text.front() == c) text.remove_prefix(1);
  while (!text.empty() && text.back() == c) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string sanitize_cache_segment(std::string_view value, std::string_view fallback) {
  std::string_view trimmed = text::trim(value);
  if (trimmed.empty()) return std::string(fallback);
  std::string valid = text::to_valid_utf8(trimmed);
  std::string replaced;
  replaced.reserve(valid.size());
  for (char c : valid) {
    if (is_kept(c)) {
      replaced.push_back(c);
    } else if (!is_continuation(c)) {
      replaced.push_back('_');
    }
  }
  std::string_view result = strip(strip(replaced, '_'), '.');
  if (result.empty()) return std::string(fallback);
  return std::string(result);
}

}  // namespace velm::emoji_cache
