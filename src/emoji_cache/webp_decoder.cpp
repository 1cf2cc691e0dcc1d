/*
 * Decodes a WebP file, still or animated, into one DecodedImage of 8 bits per channel, and answers
 * nothing when libwebp or a size limit turns it down. decode_webp reads the features first: stills
 * go straight to the simple decoder, animations to decode_first_frame. That path scans the chunks
 * for canvas size and frame count before it builds a libwebp decoder, and falls back to the first
 * frame's own rectangle when the canvas is too large. Small deleter types free the libwebp objects
 * on every return.
 */
#include <cstring>
#include <memory>
#include <string_view>

#include <webp/decode.h>
#include <webp/demux.h>

#include "emoji_cache/image_decoders.h"

namespace velm::emoji_cache::decoders {
namespace {

// The demuxer keeps a record of every frame; stickers have far fewer.
constexpr std::size_t kMaxAnimationFrames = 10'000;

// Assembles count bytes from the highest address down: 2C 01 00 at count 3 gives 0x00012C, or 300.
// The caller must make sure that at + count lies within bytes.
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
  // The first 12 bytes are RIFF, the file size and WEBP; chunks follow, each with a 4-byte tag and
  // a 4-byte size.
  std::size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const std::string_view tag(reinterpret_cast<const char*>(bytes.data() + at), 4);
    const std::uint64_t size = little_endian(bytes, at + 4, 4);
    if (tag == "VP8X" && size >= 10 && at + 18 <= bytes.size()) {
      // The payload starts at at + 8 with 4 bytes of flags and reserved bits, then width and
      // height in 3 bytes each, stored less one: 511 means 512.
      facts.canvas_width = std::uint64_t{little_endian(bytes, at + 12, 3)} + 1;
      facts.canvas_height = std::uint64_t{little_endian(bytes, at + 15, 3)} + 1;
    }
    if (tag == "ANMF") ++facts.frames;
    // An odd payload is followed by a pad byte that its size leaves out: size 5 advances 8 + 5 + 1
    // = 14.
    at += 8 + size + (size & 1);
  }
  return facts;
}

struct AnimDecoderDeleter {
  void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};
using AnimDecoder = std::unique_ptr<WebPAnimDecoder, AnimDecoderDeleter>;

struct DemuxerDeleter {
  void operator()(WebPDemuxer* demuxer) const { WebPDemuxDelete(demuxer); }
};
using Demuxer = std::unique_ptr<WebPDemuxer, DemuxerDeleter>;

class FrameIterator {
 public:
  FrameIterator() = default;
  FrameIterator(const FrameIterator&) = delete;
  FrameIterator& operator=(const FrameIterator&) = delete;
  ~FrameIterator() { WebPDemuxReleaseIterator(&frame); }

  WebPIterator frame{};
};

// Decodes the bitstream into an RGBA image of exactly the given size.
std::optional<DecodedImage> decode_rgba(const std::uint8_t* data, std::size_t size,
                                        std::uint32_t width, std::uint32_t height) {
  DecodedImage image;
  image.width = width;
  image.height = height;
  image.format = PixelFormat::Rgba;
  image.bit_depth = 8;
  image.pixels.resize(image.row_bytes() * height);
  if (WebPDecodeRGBAInto(data, size, image.pixels.data(), image.pixels.size(),
                         static_cast<int>(image.row_bytes())) == nullptr) {
    return std::nullopt;
  }
  return image;
}

// The first frame in its own rectangle: what it draws on the canvas, which starts transparent.
std::optional<DecodedImage> decode_first_frame_alone(std::span<const unsigned char> bytes) {
  WebPData data{bytes.data(), bytes.size()};
  Demuxer demuxer(WebPDemux(&data));
  if (!demuxer) return std::nullopt;
  // Declared after demuxer so that it is destroyed first: the iterator has to be released before
  // the demuxer it came from.
  FrameIterator iterator;
  // Frame numbers start at 1; 0 would ask for the last frame.
  if (!WebPDemuxGetFrame(demuxer.get(), 1, &iterator.frame)) return std::nullopt;
  const WebPIterator& frame = iterator.frame;
  if (frame.width <= 0 || frame.height <= 0) return std::nullopt;
  const auto width = static_cast<std::uint32_t>(frame.width);
  const auto height = static_cast<std::uint32_t>(frame.height);
  if (!within_preview_pixels(width, height)) return std::nullopt;
  WebPBitstreamFeatures features;
  // The buffer is sized from the frame's rectangle, so the bitstream must state the same size.
  if (WebPGetFeatures(frame.fragment.bytes, frame.fragment.size, &features) != VP8_STATUS_OK ||
      features.width != frame.width || features.height != frame.height) {
    return std::nullopt;
  }
  return decode_rgba(frame.fragment.bytes, frame.fragment.size, width, height);
}

// The first frame as the full canvas (frames may cover only part of it), or alone when the
// canvas is above the pixel bound.
std::optional<DecodedImage> decode_first_frame(std::span<const unsigned char> bytes) {
  const ContainerFacts facts = container_facts(bytes);
  // Exactly 10,000 frames still pass; the test comes before any libwebp object that records frames
  // is built.
  if (facts.frames > kMaxAnimationFrames) return std::nullopt;
  if (!within_preview_pixels(facts.canvas_width, facts.canvas_height)) {
    return decode_first_frame_alone(bytes);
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
  // The canvas is checked again with the decoder's own figures, which size the image below.
  if (!within_preview_pixels(info.canvas_width, info.canvas_height)) return std::nullopt;
  std::uint8_t* frame = nullptr;
  int timestamp = 0;
  if (!WebPAnimDecoderGetNext(decoder.get(), &frame, &timestamp)) return std::nullopt;
  DecodedImage image;
  image.width = info.canvas_width;
  image.height = info.canvas_height;
  image.format = PixelFormat::Rgba;
  image.bit_depth = 8;
  // The pixels belong to the decoder, so they are copied before it is deleted on return.
  image.pixels.assign(frame, frame + image.row_bytes() * image.height);
  return image;
}

}  // namespace

std::optional<DecodedImage> decode_webp(std::span<const unsigned char> bytes) {
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK) return std::nullopt;
  const bool alpha = features.has_alpha != 0;
  // Animations leave here because the simple decoding calls below handle single images.
  if (features.has_animation) return decode_first_frame(bytes);
  if (!within_preview_pixels(static_cast<std::uint64_t>(features.width),
                             static_cast<std::uint64_t>(features.height))) {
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
