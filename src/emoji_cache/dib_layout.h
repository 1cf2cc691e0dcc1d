#pragma once

#include <cstdint>
#include <span>

// What the device-independent bitmaps of BMP and ICO files take in bytes, for checking their
// headers against the file before a loader sees them.
namespace velm::emoji_cache::dib {

std::uint32_t read_little_endian(std::span<const unsigned char> bytes, std::size_t at, int count);

// Rows padded to four bytes. Exact for every width and height within the preview bound.
std::uint64_t pixel_bytes(std::uint64_t width, std::uint64_t height, std::uint32_t bits);

bool is_known_bit_count(std::uint32_t bits);

// Whether run-length coded rows (8 or 4 bits a pixel) reach their end-of-bitmap mark within
// the bytes; a stream cut short is refused, as rows that were never written would be.
bool run_lengths_reach_end(std::span<const unsigned char> data, bool four_bits);

}  // namespace velm::emoji_cache::dib
