#pragma once

#include <cstdint>
#include <string>

namespace velm::testing_support {

// Small real images made with the codec libraries, as file bytes.
std::string png_bytes(std::uint32_t width, std::uint32_t height, bool alpha = true,
                      int bit_depth = 8);
std::string jpeg_bytes(std::uint32_t width, std::uint32_t height, bool gray = false);
// Two frames: the first red, the second blue.
std::string gif_bytes(int width, int height, bool animated = false);
std::string webp_bytes(int width, int height, bool animated = false);

}  // namespace velm::testing_support
