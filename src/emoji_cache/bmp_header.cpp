#include "emoji_cache/bmp_header.h"

#include <cstdint>
#include <cstdlib>

#include "emoji_cache/dib_layout.h"
#include "emoji_cache/image.h"

namespace velm::emoji_cache {
namespace {

using dib::read_little_endian;

constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::uint32_t kCoreHeaderBytes = 12;  // 16-bit sizes, three-byte colour entries
constexpr std::uint32_t kInfoHeaderBytes = 40;
constexpr std::uint32_t kBitFieldMaskBytes = 12;  // after a 40-byte header: three colour masks

enum Compression : std::uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3 };

// The core header, the OS/2 2.x headers (16 to 64 bytes, cut anywhere after the bit count)
// and the Windows headers of versions 4 and 5.
bool is_known_header_size(std::uint32_t size) {
  return size == kCoreHeaderBytes || (size >= 16 && size <= 64) || size == 108 || size == 124;
}

bool is_known_coding(std::uint32_t compression, std::uint32_t bits, std::uint32_t header_size) {
  switch (compression) {
    case kRgb:
      return true;
    case kRle8:
      return bits == 8;
    case kRle4:
      return bits == 4;
    case kBitFields:
      // OS/2 headers give the value 3 another meaning.
      return header_size >= kInfoHeaderBytes && (bits == 16 || bits == 32);
    default:
      return false;
  }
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
  std::uint32_t compression = kRgb;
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
    // Headers cut before a field leave it at its default.
    if (header_size >= 20) compression = read_little_endian(bytes, at + 12, 4);
    if (header_size >= 36) colours = read_little_endian(bytes, at + 28, 4);
  }
  if (width <= 0 || !within_preview_pixels(static_cast<std::uint64_t>(width),
                                           static_cast<std::uint64_t>(height))) {
    return false;
  }
  if (!dib::is_known_bit_count(bits) || !is_known_coding(compression, bits, header_size)) {
    return false;
  }

  const std::uint64_t palette_limit = bits <= 8 ? std::uint64_t{1} << bits : 0;
  if (palette_limit != 0 && colours > palette_limit) return false;
  if (colours == 0) colours = palette_limit;
  const std::uint64_t entry_bytes = core ? 3 : 4;
  const std::uint64_t masks =
      compression == kBitFields && header_size == kInfoHeaderBytes ? kBitFieldMaskBytes : 0;
  if (headers_end + masks + colours * entry_bytes > data_offset) return false;

  // The loader fills rows the file lacks instead of failing, so a few bytes that claim a large
  // picture would decode as one.
  const std::span<const unsigned char> data = bytes.subspan(static_cast<std::size_t>(data_offset));
  if (compression == kRle8 || compression == kRle4) {
    return dib::run_lengths_reach_end(data, compression == kRle4);
  }
  return dib::pixel_bytes(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height),
                          bits) <= data.size();
}

}  // namespace velm::emoji_cache
