/*
 * Trims white space from both ends of UTF-8 text by decoding one code point at a time, forwards
 * from the start and then backwards from the end. The result is a view into the caller's bytes, so
 * it must not outlive them.
 */
#include "lib/unicode_space.h"

#include <cstdint>
#include <optional>

namespace velm {
namespace {

struct Decoded {
  char32_t code_point;
  std::size_t length;
};

std::optional<Decoded> decode_at(std::string_view text, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  std::uint8_t lead = byte(at);
  if (lead < 0x80) return Decoded{lead, 1};
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || at + length > text.size()) return std::nullopt;
  // The shift leaves the lead byte's payload bits: length 3 gives the mask 0x0F, so E3 80 80
  // starts with 3 and ends as 0x3000.
  char32_t value = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return std::nullopt;
    value = (value << 6) | (byte(at + i) & 0x3F);
  }
  return Decoded{value, length};
}

// Where the last code point before `end` starts, or nothing for invalid bytes.
std::optional<std::size_t> start_of_last(std::string_view text, std::size_t end) {
  // Needs `end` above 0, which the trimming loop ensures; the walk back covers at most four bytes,
  // the longest sequence.
  std::size_t at = end - 1;
  while (at > 0 && end - at < 4 && (static_cast<std::uint8_t>(text[at]) & 0xC0) == 0x80) --at;
  auto decoded = decode_at(text, at);
  if (!decoded || at + decoded->length != end) return std::nullopt;
  return at;
}

}  // namespace

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_unicode_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    auto decoded = decode_at(text, begin);
    if (!decoded || !is_unicode_space(decoded->code_point)) break;
    begin += decoded->length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    auto start = start_of_last(text, end);
    if (!start || *start < begin) break;
    // This decode cannot fail, since start_of_last has already decoded at the same position.
    auto decoded = decode_at(text, *start);
    if (!is_unicode_space(decoded->code_point)) break;
    end = *start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace velm
