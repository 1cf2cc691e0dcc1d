#include <cstring>
#include <memory>

#include <webp/decode.h>
#include <webp/demux.h>

#include "emoji_cache/image_decoders.h"

namespace velm::emoji_cache::decoders {
namespace {

struct AnimDecoderDeleter {
  void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};
using AnimDecoder = std::unique_ptr<WebPAnimDecoder, AnimDecoderDeleter>;

// The first frame as the full canvas (frames may cover only part of it).
std::optional<DecodedImage> decode_first_frame(std::span<const unsigned char> bytes) {
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return std::nullopt;
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  WebPData data{bytes.data(), bytes.size()};
  AnimDecoder decoder(WebPAnimDecoderNew(&data, &options));
  if (!decoder) return std::nullopt;
  WebPAnimInfo info;
  if (!WebPAnimDecoderGetInfo(decoder.get(), &info)) return std::nullopt;
  if (!fits_decode_cap(info.canvas_width, info.canvas_height, 4)) return std::nullopt;
  std::uint8_t* frame = nullptr;
  int timestamp = 0;
  if (!WebPAnimDecoderGetNext(decoder.get(), &frame, &timestamp)) return std::nullopt;
  DecodedImage image;
  image.width = info.canvas_width;
  image.height = info.canvas_height;
  image.format = PixelFormat::Rgba;
  image.bit_depth = 8;
  image.pixels.assign(frame, frame + image.row_bytes() * image.height);
  return image;
}

}  // namespace

std::optional<DecodedImage> decode_webp(std::span<const unsigned char> bytes) {
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK) return std::nullopt;
  const bool alpha = features.has_alpha != 0;
  if (!fits_decode_cap(static_cast<std::uint64_t>(features.width),
                       static_cast<std::uint64_t>(features.height), 4)) {
    return std::nullopt;
  }
  if (features.has_animation) return decode_first_frame(bytes);
  DecodedImage image;
  image.width = static_cast<std::uint32_t>(features.width);
  image.height = static_cast<std::uint32_t>(features.height);
  image.format = alpha ? PixelFormat::Rgba : PixelFormat::Rgb;
  image.bit_depth = 8;
  const std::size_t stride = image.row_bytes();
  image.pixels.resize(stride * image.height);
  const int row_stride = static_cast<int>(stride);
  std::uint8_t* decoded = alpha
                              ? WebPDecodeRGBAInto(bytes.data(), bytes.size(), image.pixels.data(),
                                                   image.pixels.size(), row_stride)
                              : WebPDecodeRGBInto(bytes.data(), bytes.size(), image.pixels.data(),
                                                  image.pixels.size(), row_stride);
  if (decoded == nullptr) return std::nullopt;
  return image;
}

}  // namespace velm::emoji_cache::decoders
