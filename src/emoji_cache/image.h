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

// One decode takes at most this much memory: its output and the codec's own buffers (progressive
// JPEG coefficients, WebP canvases and work buffers, gdk-pixbuf's image). Checked from the
// dimensions in the header before any pixel memory is taken.
inline constexpr std::uint64_t kMaxDecodedImageBytes = 512ull * 1024 * 1024;

bool fits_decode_cap(std::uint64_t width, std::uint64_t height, std::uint64_t bytes_per_pixel);
int channel_count(PixelFormat format);

// PNG, JPEG, GIF, WebP, BMP and ICO, recognised by their leading bytes; of an animation, its
// first frame; of an icon, the image its loader picks. None for anything else, damaged data or
// an image above the cap.
std::optional<DecodedImage> decode_image(std::span<const unsigned char> bytes);

// The image as a PNG file's bytes, or the codec's error text.
Result<std::vector<unsigned char>> encode_png(const DecodedImage& image);

}  // namespace velm::emoji_cache
