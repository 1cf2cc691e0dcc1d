#include "shell/gtk/rgba_pixbuf.h"

namespace velm::shell::gtk {

GObjectPtr<GdkPixbuf> pixbuf_of_rgba(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                     std::uint32_t height) {
  if (width == 0 || height == 0 || rgba.size() != std::size_t{width} * height * 4) return {};
  GBytes* bytes = g_bytes_new(rgba.data(), rgba.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(width),
                                static_cast<int>(height), static_cast<int>(width * 4));
  g_bytes_unref(bytes);
  return GObjectPtr<GdkPixbuf>::adopt(pixbuf);
}

}  // namespace velm::shell::gtk
