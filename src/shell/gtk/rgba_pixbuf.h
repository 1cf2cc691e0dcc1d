#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <span>

#include "shell/gtk/gobject_ptr.h"

namespace velm::shell::gtk {

// A pixbuf holding its own copy of 8-bit RGBA pixels, rows top to bottom; empty when the byte
// count does not match the size.
GObjectPtr<GdkPixbuf> pixbuf_of_rgba(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                     std::uint32_t height);

}  // namespace velm::shell::gtk
