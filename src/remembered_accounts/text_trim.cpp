/*
 * Trims a UTF-8 text by decoding one code point at a time, forward from the front and then
 * backward from the end. The result is a view into the caller's bytes and lives no longer than
 * they do.
 */
#include "remembered_accounts/text_trim.h"

#include <cstddef>

#include "remembered_accounts/utf8.h"

namespace velm::remembered_accounts {
namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    const std::size_t length = utf8_sequence_length(static_cast<unsigned char>(text.front()));
    if (length > text.size()) break;
    auto c = decode_utf8_sequence(text.substr(0, length));
    if (!c || !is_white_space(*c)) break;
    text.remove_prefix(length);
  }
  while (!text.empty()) {
    // Steps back over at most three continuation bytes to reach a lead byte. In "x \xC2" the last
    // byte fails to decode, so the space before it stays.
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 && is_continuation(text[start])) --start;
    auto c = decode_utf8_sequence(text.substr(start));
    if (!c || !is_white_space(*c)) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

}  // namespace velm::remembered_accounts
