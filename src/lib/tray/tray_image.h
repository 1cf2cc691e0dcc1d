#pragma once

#include <cstdint>
#include <span>

#include "shell/result.h"
#include "shell/tray.h"

namespace velm::tray {

// The tray's own 64 × 64 RGBA PNG, compiled into the program.
std::span<const std::uint8_t> embedded_tray_png();

// Decodes an encoded image (recognised by its leading bytes; PNG only) into RGBA rows.
Result<shell::RgbaImage> decode_image(std::span<const std::uint8_t> bytes);

// A fully transparent image of the same size: the blinking icon's dark phase, which keeps the
// icon's slot in the tray where an icon without an image would give it up.
shell::RgbaImage blank_like(const shell::RgbaImage& image);

}  // namespace velm::tray
