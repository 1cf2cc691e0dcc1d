#include "remembered_accounts/text_trim.h"

#include <cstddef>
#include <optional>

namespace velm::remembered_accounts {
namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The code point whose encoding is exactly `bytes`, when it is well formed.
std::optional<char32_t> decode(std::string_view bytes) {
  auto unit = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const std::size_t size = bytes.size();
  if (size == 0) return std::nullopt;
  const unsigned char lead = unit(0);
  std::size_t expected = 0;
  char32_t c = 0;
  if (lead < 0x80) {
    expected = 1;
    c = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    expected = 2;
    c = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    expected = 3;
    c = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    expected = 4;
    c = lead & 0x07;
  } else {
    return std::nullopt;
  }
  if (size != expected) return std::nullopt;
  for (std::size_t i = 1; i < size; ++i) {
    if ((unit(i) & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (unit(i) & 0x3F);
  }
  constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kSmallest[size] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  return c;
}

std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    const std::size_t length = sequence_length(static_cast<unsigned char>(text.front()));
    if (length > text.size()) break;
    auto c = decode(text.substr(0, length));
    if (!c || !is_white_space(*c)) break;
    text.remove_prefix(length);
  }
  while (!text.empty()) {
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 && is_continuation(text[start])) --start;
    auto c = decode(text.substr(start));
    if (!c || !is_white_space(*c)) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

}  // namespace velm::remembered_accounts
