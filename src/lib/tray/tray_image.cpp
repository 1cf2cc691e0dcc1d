/*
 * Supplies the embedded tray icon's bytes and turns PNG data into RGBA pixels through libpng's
 * simplified API. Decoding runs in two steps, header first and pixels second, because the buffer
 * can be sized only once the dimensions are known.
 */
#include "lib/tray/tray_image.h"

#include <algorithm>
#include <array>

#include <png.h>

extern "C" const std::uint8_t velm_tray_icon_png[];
extern "C" const std::uint8_t velm_tray_icon_png_end[];

namespace velm::tray {
namespace {

constexpr std::array<std::uint8_t, 8> kPngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

}  // namespace

std::span<const std::uint8_t> embedded_tray_png() {
  return {velm_tray_icon_png,
          static_cast<std::size_t>(velm_tray_icon_png_end - velm_tray_icon_png)};
}

Result<shell::RgbaImage> decode_image(std::span<const std::uint8_t> bytes) {
  // The length test comes first, as std::equal would otherwise read past the end of a short input.
  if (bytes.size() < kPngSignature.size() ||
      !std::equal(kPngSignature.begin(), kPngSignature.end(), bytes.begin())) {
    return fail("The image format could not be determined");
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    std::string message = image.message;
    png_image_free(&image);
    return fail("Format error decoding Png: {}", message);
  }
  image.format = PNG_FORMAT_RGBA;
  shell::RgbaImage decoded{image.width, image.height, {}};
  // The size macro depends on the format set above: RGBA takes 4 bytes per pixel, so 64 × 64 gives
  // 16384 bytes.
  decoded.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, decoded.pixels.data(), 0, nullptr)) {
    std::string message = image.message;
    png_image_free(&image);
    return fail("Format error decoding Png: {}", message);
  }
  return decoded;
}

shell::RgbaImage blank_like(const shell::RgbaImage& image) {
  shell::RgbaImage blank;
  blank.width = image.width;
  blank.height = image.height;
  blank.pixels.assign(image.pixels.size(), 0);
  return blank;
}

}  // namespace velm::tray
