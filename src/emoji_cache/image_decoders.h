#pragma once

#include <optional>
#include <span>

#include "emoji_cache/image.h"

// One adapter per codec library; decode_image picks by signature.
namespace velm::emoji_cache::decoders {

std::optional<DecodedImage> decode_png(std::span<const unsigned char> bytes);
std::optional<DecodedImage> decode_jpeg(std::span<const unsigned char> bytes);
std::optional<DecodedImage> decode_gif(std::span<const unsigned char> bytes);
std::optional<DecodedImage> decode_webp(std::span<const unsigned char> bytes);
// BMP ("bmp") and ICO ("ico") through the gdk-pixbuf loader of that name.
std::optional<DecodedImage> decode_with_pixbuf(std::span<const unsigned char> bytes,
                                               const char* loader_name);

}  // namespace velm::emoji_cache::decoders
