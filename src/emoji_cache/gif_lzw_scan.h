#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace velm::emoji_cache {

// The codes of one frame's LZW data, read as a GIF decoder reads them but without building the
// string table: a pass over the bytes, linear in their number.
struct GifLzwCodes {
  std::uint64_t codes = 0;
  std::uint64_t clear_codes = 0;
  bool reached_end_code = false;
};

// `data` starts at the frame's minimum code size byte, before its data sub-blocks. None when
// the code size is impossible.
std::optional<GifLzwCodes> scan_gif_lzw_codes(std::span<const unsigned char> data);

// giflib empties its whole 4096-entry table at each clear code, so a stream of clear codes
// costs far more time than the pixels it draws. Encoders clear when the table is full, or
// every few hundred codes when they write uncompressed data; a frame of more than one clear
// code for eight of its pixels (plus a few for tiny frames) is refused before giflib sees it.
inline constexpr std::uint64_t kGifPixelsPerClearCode = 8;
inline constexpr std::uint64_t kGifClearCodesForAnyFrame = 1024;

bool within_gif_clear_codes(std::uint64_t clear_codes, std::uint64_t frame_pixels);

}  // namespace velm::emoji_cache
