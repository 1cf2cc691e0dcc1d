/*
 * Decodes and checks UTF-8 strictly: utf8_sequence_length sizes a sequence from its lead byte,
 * decode_utf8_sequence judges exactly that slice, and is_valid_utf8 walks a text with both.
 */
#include "remembered_accounts/utf8.h"

namespace velm::remembered_accounts {

std::optional<char32_t> decode_utf8_sequence(std::string_view bytes) {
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
  // Each continuation byte adds six bits: E3 80 80 starts with 3 and ends as 3 << 12, which is
  // U+3000.
  for (std::size_t i = 1; i < size; ++i) {
    if ((unit(i) & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (unit(i) & 0x3F);
  }
  constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  // The table is indexed by length and holds the smallest code point needing that many bytes, so
  // C0 A0, which decodes to 0x20, is refused as below 0x80.
  if (c < kSmallest[size] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  return c;
}

std::size_t utf8_sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

bool is_valid_utf8(std::string_view text) {
  while (!text.empty()) {
    const std::size_t length = utf8_sequence_length(static_cast<unsigned char>(text.front()));
    if (length > text.size() || !decode_utf8_sequence(text.substr(0, length))) return false;
    text.remove_prefix(length);
  }
  return true;
}

}  // namespace velm::remembered_accounts
