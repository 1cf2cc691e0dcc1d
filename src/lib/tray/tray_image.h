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

}  // namespace velm::tray
