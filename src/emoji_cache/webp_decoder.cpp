#include <cstring>
#include <memory>
#include <string_view>

#include <webp/decode.h>
#include <webp/demux.h>

#include "emoji_cache/image_decoders.h"

namespace velm::emoji_cache::decoders {
namespace {

// A still image: the output and the lossless decoder's work buffer, four bytes a pixel each at
// most. An animation: two canvases inside the decoder, our copy, and the first frame's work
// buffer, four bytes a pixel of the canvas each.
constexpr std::uint64_t kStillBytesPerPixel = 8;
constexpr std::uint64_t kAnimationBytesPerPixel = 16;
// The demuxer keeps a record of every frame; stickers have far fewer.
constexpr std::size_t kMaxAnimationFrames = 10'000;

std::uint32_t little_endian(std::span<const unsigned char> bytes, std::size_t at, int count) {
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
  return value;
}

struct ContainerFacts {
  std::uint64_t canvas_width = 0;
  std::uint64_t canvas_height = 0;
  std::size_t frames = 0;
};

// Walks the RIFF chunks without decoding anything: the extended header's canvas and the
// number of animation frames.
ContainerFacts container_facts(std::span<const unsigned char> bytes) {
  ContainerFacts facts;
  std::size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const std::string_view tag(reinterpret_cast<const char*>(bytes.data() + at), 4);
    const std::uint64_t size = little_endian(bytes, at + 4, 4);
    if (tag == "VP8X" && size >= 10 && at + 18 <= bytes.size()) {
      facts.canvas_width = std::uint64_t{little_endian(bytes, at + 12, 3)} + 1;
      facts.canvas_height = std::uint64_t{little_endian(bytes, at + 15, 3)} + 1;
    }
    if (tag == "ANMF") ++facts.frames;
    at += 8 + size + (size & 1);
  }
  return facts;
}

struct AnimDecoderDeleter {
  void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};
using AnimDecoder = std::unique_ptr<WebPAnimDecoder, AnimDecoderDeleter>;

// The first frame as the full canvas (frames may cover only part of it).
std::optional<DecodedImage> decode_first_frame(std::span<const unsigned char> bytes) {
  const ContainerFacts facts = container_facts(bytes);
  if (facts.frames > kMaxAnimationFrames) return std::nullopt;
  if (!fits_decode_cap(facts.canvas_width, facts.canvas_height, kAnimationBytesPerPixel)) {
    return std::nullopt;
  }
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return std::nullopt;
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  WebPData data{bytes.data(), bytes.size()};
  AnimDecoder decoder(WebPAnimDecoderNew(&data, &options));
  if (!decoder) return std::nullopt;
  WebPAnimInfo info;
  if (!WebPAnimDecoderGetInfo(decoder.get(), &info)) return std::nullopt;
  if (!fits_decode_cap(info.canvas_width, info.canvas_height, kAnimationBytesPerPixel)) {
    return std::nullopt;
  }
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
  if (features.has_animation) return decode_first_frame(bytes);
  if (!fits_decode_cap(static_cast<std::uint64_t>(features.width),
                       static_cast<std::uint64_t>(features.height), kStillBytesPerPixel)) {
    return std::nullopt;
  }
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
