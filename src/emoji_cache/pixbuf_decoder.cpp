#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "emoji_cache/image_decoders.h"

// BMP and ICO through gdk-pixbuf's own loaders, each asked for by name so that no other
// loader is ever picked from the bytes.
namespace velm::emoji_cache::decoders {
namespace {

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using Loader = std::unique_ptr<GdkPixbufLoader, ObjectUnref>;

// Runs before the loader takes memory for the pixels: an image above the bound is stopped by
// asking for no pixels at all.
void check_size(GdkPixbufLoader* loader, gint width, gint height, gpointer over_cap) {
  if (within_preview_pixels(static_cast<std::uint64_t>(std::max(width, 0)),
                            static_cast<std::uint64_t>(std::max(height, 0)))) {
    return;
  }
  *static_cast<bool*>(over_cap) = true;
  gdk_pixbuf_loader_set_size(loader, 0, 0);
}

std::optional<DecodedImage> copy_pixels(const GdkPixbuf* pixbuf) {
  if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
      gdk_pixbuf_get_bits_per_sample(pixbuf) != 8) {
    return std::nullopt;
  }
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf) != 0;
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  if (channels != (alpha ? 4 : 3)) return std::nullopt;
  DecodedImage image;
  image.width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(pixbuf));
  image.height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(pixbuf));
  image.format = alpha ? PixelFormat::Rgba : PixelFormat::Rgb;
  image.bit_depth = 8;
  const std::size_t row_bytes = image.row_bytes();
  const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
  const guint8* source = gdk_pixbuf_read_pixels(pixbuf);
  image.pixels.resize(row_bytes * image.height);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    std::memcpy(image.pixels.data() + y * row_bytes, source + y * stride, row_bytes);
  }
  return image;
}

}  // namespace

std::optional<DecodedImage> decode_with_pixbuf(std::span<const unsigned char> bytes,
                                               const char* loader_name) {
  Loader loader(gdk_pixbuf_loader_new_with_type(loader_name, nullptr));
  if (!loader) return std::nullopt;
  bool over_cap = false;
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(check_size), &over_cap);
  const bool written = gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), nullptr);
  // Closing is needed either way; its failure means the data was damaged or cut short.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
  if (!written || !closed || over_cap) return std::nullopt;
  const GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (pixbuf == nullptr) return std::nullopt;
  return copy_pixels(pixbuf);
}

}  // namespace velm::emoji_cache::decoders
