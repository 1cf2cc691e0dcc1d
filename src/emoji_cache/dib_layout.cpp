/*
 * Works out the sizes and run-length structure of bitmap data by arithmetic alone, without
 * decoding a pixel.
 */
#include "emoji_cache/dib_layout.h"

namespace velm::emoji_cache::dib {

std::uint32_t read_little_endian(std::span<const unsigned char> bytes, std::size_t at, int count) {
  std::uint32_t value = 0;
  // Starts at the highest byte, so the bytes 34 12 give 0x1234. The caller must keep at + count
  // within the span.
  for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
  return value;
}

std::uint64_t pixel_bytes(std::uint64_t width, std::uint64_t height, std::uint32_t bits) {
  // For 5 pixels of 24 bits, (120 + 31) / 32 is 4 words, so a row takes 16 bytes.
  return (width * bits + 31) / 32 * 4 * height;
}

bool is_known_bit_count(std::uint32_t bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

bool run_lengths_reach_end(std::span<const unsigned char> data, bool four_bits) {
  constexpr unsigned char kEndOfLine = 0;
  constexpr unsigned char kEndOfBitmap = 1;
  constexpr unsigned char kDelta = 2;
  std::size_t at = 0;
  while (at + 2 <= data.size()) {
    const unsigned char count = data[at];
    const unsigned char value = data[at + 1];
    at += 2;
    if (count != 0 || value == kEndOfLine) continue;
    if (value == kEndOfBitmap) return true;
    if (value == kDelta) {
      at += 2;
      continue;
    }
    // A literal run of `value` pixels, padded to a whole number of 16-bit words.
    const std::size_t bytes = four_bits ? (std::size_t{value} + 1) / 2 : value;
    // Five 4-bit pixels take 3 bytes and 1 of padding. A run that passes the end stops the loop
    // and yields false.
    at += bytes + (bytes & 1);
  }
  return false;
}

}  // namespace velm::emoji_cache::dib
