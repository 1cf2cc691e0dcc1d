#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "shell/result.h"

namespace velm::emoji_cache {

enum class PixelFormat { Gray, GrayAlpha, Rgb, Rgba };

// Rows packed without padding; 16-bit samples big-endian, as PNG stores them.
struct DecodedImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  PixelFormat format = PixelFormat::Rgba;
  int bit_depth = 8;
  std::vector<unsigned char> pixels;

  std::size_t row_bytes() const;
};

// A preview is as large in pixels as its image and is made on a pool thread, so an image far
// larger than any sticker or emoji needs gets none: each decoder refuses it from the dimensions
// in its header, before it takes pixel memory or does the work. 2048 × 2048.
inline constexpr std::uint64_t kMaxPreviewPixels = 4ull * 1024 * 1024;

// What a codec library may take for its own buffers besides the output (libjpeg's pool).
inline constexpr std::uint64_t kMaxDecoderMemoryBytes = 512ull * 1024 * 1024;

// Common encoders write up to about a dozen scans; a file of more is refused.
inline constexpr int kMaxJpegScans = 32;

bool within_preview_pixels(std::uint64_t width, std::uint64_t height);
int channel_count(PixelFormat format);

// PNG, JPEG, GIF, WebP, BMP and ICO, recognised by their leading bytes; of an animation, its
// first frame; of an icon, the image its loader picks. An animation whose canvas is above the
// pixel bound gives its first frame's own rectangle when that is within it. None for anything
// else, damaged data, an image above the bound or a JPEG of too many scans.
std::optional<DecodedImage> decode_image(std::span<const unsigned char> bytes);

// The image as a PNG file's bytes, or the codec's error text.
Result<std::vector<unsigned char>> encode_png(const DecodedImage& image);

}  // namespace velm::emoji_cache
