#pragma once

#include <cstdint>
#include <string>

namespace velm::testing_support {

// Small real images made with the codec libraries, as file bytes.
std::string png_bytes(std::uint32_t width, std::uint32_t height, bool alpha = true,
                      int bit_depth = 8);
std::string jpeg_bytes(std::uint32_t width, std::uint32_t height, bool gray = false,
                       bool progressive = false);
// A progressive grey 8 × 8 image of `scans` scans (2 to 64): the DC coefficients, then one scan
// for each of the first `scans` - 1 AC coefficients.
std::string jpeg_bytes_with_scans(int scans);
// Two frames: the first red, the second blue.
std::string gif_bytes(int width, int height, bool animated = false);
// One red frame at (left, top) on a logical screen of the given size.
std::string gif_frame_on_screen(int screen_width, int screen_height, int left, int top, int width,
                                int height);
// One frame of 256 colours whose pixels repeat rarely, so its encoder fills the code table and
// clears it more than once.
std::string noisy_gif_bytes(int width, int height);
// A 1 × 1 frame of four colours (35 bytes up to its data) whose data is `clear_codes` clear
// codes, then one pixel and the end code.
std::string gif_of_clear_codes(std::size_t clear_codes);
std::string webp_bytes(int width, int height, bool animated = false);
// An animation of `frames` red 1 × 1 frames on a canvas of the given size.
std::string webp_animation_bytes(int canvas_width, int canvas_height, int frames);
// 8-bit grey, every pixel black: large images in few bytes.
std::string flat_png_bytes(std::uint32_t width, std::uint32_t height);
// Uncompressed 24-bit red pixels, bottom-up rows.
std::string bmp_bytes(std::int32_t width, std::int32_t height);
// One 32-bit red image, opaque.
std::string ico_bytes(int width, int height);

}  // namespace velm::testing_support
