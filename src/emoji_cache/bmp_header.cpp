#include "emoji_cache/bmp_header.h"

#include <cstdint>
#include <cstdlib>

#include "emoji_cache/image.h"

namespace velm::emoji_cache {
namespace {

constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::uint32_t kCoreHeaderBytes = 12;  // 16-bit sizes, three-byte colour entries

std::uint32_t read_little_endian(std::span<const unsigned char> bytes, std::size_t at, int count) {
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
  return value;
}

// The core header, the OS/2 2.x headers (16 to 64 bytes, cut anywhere after the bit count)
// and the Windows headers of versions 4 and 5.
bool is_known_header_size(std::uint32_t size) {
  return size == kCoreHeaderBytes || (size >= 16 && size <= 64) || size == 108 || size == 124;
}

bool is_known_bit_count(std::uint32_t bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

}  // namespace

bool is_possible_bmp(std::span<const unsigned char> bytes) {
  if (bytes.size() < kFileHeaderBytes + 4) return false;
  const std::uint32_t header_size = read_little_endian(bytes, kFileHeaderBytes, 4);
  if (!is_known_header_size(header_size)) return false;
  const std::uint64_t headers_end = kFileHeaderBytes + std::uint64_t{header_size};
  if (headers_end > bytes.size()) return false;
  const std::uint64_t data_offset = read_little_endian(bytes, 10, 4);
  if (data_offset < headers_end || data_offset > bytes.size()) return false;

  const std::size_t at = kFileHeaderBytes + 4;
  const bool core = header_size == kCoreHeaderBytes;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::uint32_t bits = 0;
  std::uint64_t colours = 0;
  if (core) {
    width = read_little_endian(bytes, at, 2);
    height = read_little_endian(bytes, at + 2, 2);
    bits = read_little_endian(bytes, at + 6, 2);
  } else {
    width = static_cast<std::int32_t>(read_little_endian(bytes, at, 4));
    // Negative for rows stored top-down.
    height = std::llabs(static_cast<std::int32_t>(read_little_endian(bytes, at + 4, 4)));
    bits = read_little_endian(bytes, at + 10, 2);
    // Headers cut before the count of colours used have none.
    if (header_size >= 36) colours = read_little_endian(bytes, at + 28, 4);
  }
  if (width <= 0 || !within_preview_pixels(static_cast<std::uint64_t>(width),
                                           static_cast<std::uint64_t>(height))) {
    return false;
  }
  if (!is_known_bit_count(bits)) return false;

  const std::uint64_t palette_limit = bits <= 8 ? std::uint64_t{1} << bits : 0;
  if (palette_limit != 0 && colours > palette_limit) return false;
  if (colours == 0) colours = palette_limit;
  const std::uint64_t entry_bytes = core ? 3 : 4;
  return headers_end + colours * entry_bytes <= data_offset;
}

}  // namespace velm::emoji_cache
