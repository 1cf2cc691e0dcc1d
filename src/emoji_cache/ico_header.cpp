/*
 * Checks an icon file's directory and image headers against the bytes present, without decoding
 * pixels. is_possible_ico walks the directory, cuts out each entry's image and passes it to the
 * PNG or the bitmap check according to its leading bytes. One failing entry refuses the whole
 * file. The size tests come before the reads and the subspan call that depend on them, and that
 * order must be kept.
 */
#include "emoji_cache/ico_header.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "emoji_cache/dib_layout.h"
#include "emoji_cache/image.h"

namespace velm::emoji_cache {
namespace {

using dib::read_little_endian;

constexpr std::size_t kDirectoryHeaderBytes = 6;
constexpr std::size_t kEntryBytes = 16;
constexpr std::uint32_t kInfoHeaderBytes = 40;
constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);
constexpr std::size_t kPngSizeAt = 16;  // the IHDR chunk's width and height

// Asks for 24 bytes rather than the signature's eight, so that is_possible_png_image can read the
// width at 16 and the height at 20 with no check of its own. A shorter PNG goes to the bitmap
// check, which refuses anything under 40 bytes.
bool is_png(std::span<const unsigned char> image) {
  return image.size() >= kPngSizeAt + 8 &&
         std::equal(kPngSignature.begin(), kPngSignature.end(), image.begin(),
                    [](char a, unsigned char b) { return static_cast<unsigned char>(a) == b; });
}

std::uint32_t read_big_endian_32(std::span<const unsigned char> bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
         std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

bool is_possible_png_image(std::span<const unsigned char> image) {
  return within_preview_pixels(read_big_endian_32(image, kPngSizeAt),
                               read_big_endian_32(image, kPngSizeAt + 4));
}

// A bitmap without the file header; its height counts the colour rows and the mask rows.
bool is_possible_bitmap_image(std::span<const unsigned char> image) {
  if (image.size() < kInfoHeaderBytes) return false;
  const std::uint32_t header_size = read_little_endian(image, 0, 4);
  if (header_size < kInfoHeaderBytes || header_size > image.size()) return false;
  const auto width = static_cast<std::int32_t>(read_little_endian(image, 4, 4));
  const auto doubled_height = static_cast<std::int32_t>(read_little_endian(image, 8, 4));
  const std::uint32_t bits = read_little_endian(image, 14, 2);
  const std::uint32_t compression = read_little_endian(image, 16, 4);
  const std::uint64_t colours = read_little_endian(image, 32, 4);
  if (width <= 0 || doubled_height <= 0 || compression != 0 || !dib::is_known_bit_count(bits)) {
    return false;
  }
  const auto w = static_cast<std::uint64_t>(width);
  // A 32 × 32 icon states a height of 64 here, so half of it is the real image height.
  const auto h = static_cast<std::uint64_t>(doubled_height) / 2;
  if (!within_preview_pixels(w, h)) return false;
  // A colour count of 0 stands for the full palette: at 8 bits that is 256 entries of 4 bytes,
  // 1024 in all. Above 8 bits the limit is 0 and just the entries the header states are counted.
  const std::uint64_t palette_limit = bits <= 8 ? std::uint64_t{1} << bits : 0;
  if (palette_limit != 0 && colours > palette_limit) return false;
  const std::uint64_t palette_bytes = 4 * (colours == 0 ? palette_limit : colours);
  const std::uint64_t needed =
      header_size + palette_bytes + dib::pixel_bytes(w, h, bits) + dib::pixel_bytes(w, h, 1);
  return needed <= image.size();
}

}  // namespace

bool is_possible_ico(std::span<const unsigned char> bytes) {
  if (bytes.size() < kDirectoryHeaderBytes) return false;
  const std::uint32_t count = read_little_endian(bytes, 4, 2);
  // Two entries end the directory at 6 + 2 × 16 = 38, the lowest offset an image may then have.
  const std::uint64_t directory_end = kDirectoryHeaderBytes + std::uint64_t{count} * kEntryBytes;
  if (count == 0 || directory_end > bytes.size()) return false;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t entry = kDirectoryHeaderBytes + std::size_t{i} * kEntryBytes;
    const std::uint64_t size = read_little_endian(bytes, entry + 8, 4);
    const std::uint64_t offset = read_little_endian(bytes, entry + 12, 4);
    // Both values are 32-bit fields held in 64 bits, so their sum cannot wrap. This must pass
    // before subspan, which has undefined behaviour for a range outside the file.
    if (offset < directory_end || offset + size > bytes.size()) return false;
    const std::span<const unsigned char> image =
        bytes.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
    if (is_png(image) ? !is_possible_png_image(image) : !is_possible_bitmap_image(image)) {
      return false;
    }
  }
  return true;
}

}  // namespace velm::emoji_cache
