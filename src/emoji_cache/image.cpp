/*
 * Picks a decoder by a file's leading bytes and holds the size arithmetic for decoded images.
 * decode_image returns the result of the first signature that matches, so a file its decoder
 * refuses is not offered to another. BMP and ICO files must pass a header check before the pixbuf
 * loader gets them.
 */
#include "emoji_cache/image.h"

#include <algorithm>
#include <string_view>

#include "emoji_cache/bmp_header.h"
#include "emoji_cache/ico_header.h"
#include "emoji_cache/image_decoders.h"

namespace velm::emoji_cache {
namespace {

bool starts_with(std::span<const unsigned char> bytes, std::string_view signature,
                 std::size_t offset = 0) {
  if (bytes.size() < offset + signature.size()) return false;
  return std::equal(signature.begin(), signature.end(), bytes.begin() + offset,
                    [](char a, unsigned char b) { return static_cast<unsigned char>(a) == b; });
}

}  // namespace

int channel_count(PixelFormat format) {
  switch (format) {
    case PixelFormat::Gray:
      return 1;
    case PixelFormat::GrayAlpha:
      return 2;
    case PixelFormat::Rgb:
      return 3;
    case PixelFormat::Rgba:
      return 4;
  }
  return 4;
}

std::size_t DecodedImage::row_bytes() const {
  // Ten 16-bit RGBA pixels take 10 × 4 × 2 = 80 bytes.
  return static_cast<std::size_t>(width) * channel_count(format) * (bit_depth / 8);
}

bool within_preview_pixels(std::uint64_t width, std::uint64_t height) {
  // Refusing zero also protects the division below. For a width of 4096 the height limit is
  // 4194304 / 4096 = 1024, so a height of 1025 fails.
  if (width == 0 || height == 0) return false;
  // Division, not multiplication: each factor may be near 2^32.
  return width <= kMaxPreviewPixels && height <= kMaxPreviewPixels / width;
}

std::optional<DecodedImage> decode_image(std::span<const unsigned char> bytes) {
  if (starts_with(bytes, "\x89PNG\r\n\x1a\n")) return decoders::decode_png(bytes);
  if (starts_with(bytes, "\xFF\xD8\xFF")) return decoders::decode_jpeg(bytes);
  if (starts_with(bytes, "GIF87a") || starts_with(bytes, "GIF89a")) {
    return decoders::decode_gif(bytes);
  }
  if (starts_with(bytes, "RIFF") && starts_with(bytes, "WEBP", 8)) {
    return decoders::decode_webp(bytes);
  }
  if (starts_with(bytes, "BM")) {
    if (!is_possible_bmp(bytes)) return std::nullopt;
    return decoders::decode_with_pixbuf(bytes, "bmp");
  }
  // The length is given because the literal begins with a NUL: measured as a C string it would be
  // empty, and an empty signature matches every file.
  if (starts_with(bytes, std::string_view("\0\0\1\0", 4))) {
    if (!is_possible_ico(bytes)) return std::nullopt;
    return decoders::decode_with_pixbuf(bytes, "ico");
  }
  return std::nullopt;
}

}  // namespace velm::emoji_cache
