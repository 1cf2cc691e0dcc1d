/*
 * Decodes the first frame of an in-memory GIF into an 8-bit RGBA canvas through giflib. The record
 * loop walks over extensions until the first image descriptor, remembering the transparent index
 * on the way, and then hands over to the drawing step. That step bounds the pixels and the
 * decoding work before it takes memory for the canvas, then decodes row by row. giflib reads
 * through a callback whose cursor also tells the work check where the frame's data begins.
 */
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>

#include <gif_lib.h>

#include "emoji_cache/gif_lzw_scan.h"
#include "emoji_cache/image_decoders.h"

namespace velm::emoji_cache::decoders {
namespace {

constexpr int kRgbaBytes = 4;

// Borrowed bytes with a read cursor. The offset never passes the size, so the subtraction in
// read_from_memory cannot wrap.
struct MemorySource {
  std::span<const unsigned char> bytes;
  std::size_t offset = 0;
};

int read_from_memory(GifFileType* gif, GifByteType* out, int wanted) {
  auto* source = static_cast<MemorySource*>(gif->UserData);
  std::size_t left = source->bytes.size() - source->offset;
  // A read past the end is shortened; giflib notices that it got fewer bytes than it asked for and
  // reports the error.
  std::size_t count = std::min<std::size_t>(left, static_cast<std::size_t>(wanted));
  std::memcpy(out, source->bytes.data() + source->offset, count);
  source->offset += count;
  return static_cast<int>(count);
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int ignored = 0;
    DGifCloseFile(gif, &ignored);
  }
};
using GifFile = std::unique_ptr<GifFileType, GifCloser>;

// Skips an extension block; a graphic control block's transparent index is kept.
bool read_extension(GifFileType* gif, int& transparent_index) {
  int code = 0;
  GifByteType* block = nullptr;
  if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
  // giflib puts a block's length in its first byte and the data after it, and gives a null block
  // for an empty extension.
  if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr) {
    GraphicsControlBlock control{};
    if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
      // A later control block replaces an earlier one's index. Without the transparency flag
      // giflib gives NO_TRANSPARENT_COLOR, which equals no pixel index.
      transparent_index = control.TransparentColor;
    }
  }
  // The remaining sub-blocks must be read too, or the next record type would be taken from the
  // middle of this extension.
  while (block != nullptr) {
    if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
  }
  return true;
}

// Rows of an interlaced frame arrive in four passes.
std::vector<int> row_order(int height, bool interlaced) {
  std::vector<int> order;
  order.reserve(static_cast<std::size_t>(height));
  if (!interlaced) {
    for (int y = 0; y < height; ++y) order.push_back(y);
    return order;
  }
  // A height of 10 gives the rows 0 and 8, then 4, then 2 and 6, then 1, 3, 5, 7 and 9.
  constexpr std::array<int, 4> kStart = {0, 4, 2, 1};
  constexpr std::array<int, 4> kStep = {8, 8, 4, 2};
  for (std::size_t pass = 0; pass < kStart.size(); ++pass) {
    for (int y = kStart[pass]; y < height; y += kStep[pass]) order.push_back(y);
  }
  return order;
}

struct Area {
  long left = 0;
  long top = 0;
  long width = 0;
  long height = 0;
};

// A screen 100 wide and a frame at left 90 with width 20 share left 90 and width 10. Areas that
// merely touch give an all-zero result.
Area overlap(const Area& a, const Area& b) {
  const long left = std::max(a.left, b.left);
  const long top = std::max(a.top, b.top);
  const long right = std::min(a.left + a.width, b.left + b.width);
  const long bottom = std::min(a.top + a.height, b.top + b.height);
  if (right <= left || bottom <= top) return {};
  return {left, top, right - left, bottom - top};
}

// The logical screen, or, when the screen is above the pixel bound, the part of it that the
// first frame covers: a few bytes can claim a screen of billions of pixels around a tiny frame.
std::optional<Area> output_area(const GifFileType* gif) {
  const GifImageDesc& frame = gif->Image;
  if (frame.Width <= 0 || frame.Height <= 0) return std::nullopt;
  // Every row of the frame is decoded, whatever part of it shows.
  if (!within_preview_pixels(static_cast<std::uint64_t>(frame.Width),
                             static_cast<std::uint64_t>(frame.Height))) {
    return std::nullopt;
  }
  const Area screen{0, 0, gif->SWidth, gif->SHeight};
  if (within_preview_pixels(static_cast<std::uint64_t>(screen.width),
                            static_cast<std::uint64_t>(screen.height))) {
    return screen;
  }
  const Area drawn = overlap(screen, {frame.Left, frame.Top, frame.Width, frame.Height});
  // The frame lies wholly outside the screen, so there is nothing to show.
  if (drawn.width == 0) return std::nullopt;
  return drawn;
}

// giflib has just read the frame's minimum code size byte, its data follows.
bool frame_data_within_work_bound(const GifFileType* gif) {
  const auto* source = static_cast<const MemorySource*>(gif->UserData);
  if (source->offset == 0) return false;
  // One step back from the cursor lands on the code size byte. The scan works on a subspan and
  // leaves the cursor alone, so giflib goes on where it stopped.
  const std::optional<GifLzwCodes> codes = scan_gif_lzw_codes(source->bytes.subspan(source->offset - 1));
  const GifImageDesc& frame = gif->Image;
  return codes && within_gif_clear_codes(codes->clear_codes,
                                         static_cast<std::uint64_t>(frame.Width) *
                                             static_cast<std::uint64_t>(frame.Height));
}

// Draws the first frame onto a transparent canvas of the output area.
std::optional<DecodedImage> draw_first_frame(GifFileType* gif, int transparent_index) {
  if (DGifGetImageDesc(gif) == GIF_ERROR) return std::nullopt;
  const GifImageDesc& frame = gif->Image;
  // A frame's own colour table wins over the global one; with neither, the indexes have no colours
  // and the decode ends.
  const ColorMapObject* colors = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
  if (colors == nullptr) return std::nullopt;
  const std::optional<Area> area = output_area(gif);
  // Must come before the first DGifGetLine, which moves the cursor that the work check relies on.
  if (!area || !frame_data_within_work_bound(gif)) return std::nullopt;
  DecodedImage canvas;
  canvas.width = static_cast<std::uint32_t>(area->width);
  canvas.height = static_cast<std::uint32_t>(area->height);
  canvas.format = PixelFormat::Rgba;
  canvas.bit_depth = 8;
  // Zero bytes are fully transparent, so whatever the frame does not cover stays see-through.
  canvas.pixels.assign(canvas.row_bytes() * canvas.height, 0);
  std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
  for (int y : row_order(frame.Height, frame.Interlace)) {
    // Rows come out in stream order, so even one that falls outside the canvas has to be decoded
    // before it is skipped.
    if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR) return std::nullopt;
    // With Top 30, frame row 5 lands on row 35 of a whole-screen canvas, but on row 5 of a canvas
    // cut to the frame.
    const long canvas_y = static_cast<long>(frame.Top) + y - area->top;
    if (canvas_y < 0 || canvas_y >= area->height) continue;
    for (int x = 0; x < frame.Width; ++x) {
      const int index = line[static_cast<std::size_t>(x)];
      const long canvas_x = static_cast<long>(frame.Left) + x - area->left;
      // An index beyond the colour table has no colour to draw, so its pixel stays transparent as
      // well.
      if (index == transparent_index || index >= colors->ColorCount) continue;
      if (canvas_x < 0 || canvas_x >= area->width) continue;
      const GifColorType& color = colors->Colors[index];
      unsigned char* pixel =
          canvas.pixels.data() +
          (static_cast<std::size_t>(canvas_y) * canvas.width + static_cast<std::size_t>(canvas_x)) *
              kRgbaBytes;
      pixel[0] = color.Red;
      pixel[1] = color.Green;
      pixel[2] = color.Blue;
      pixel[3] = 0xFF;
    }
  }
  return canvas;
}

}  // namespace

std::optional<DecodedImage> decode_gif(std::span<const unsigned char> bytes) {
  // Declared before the GIF handle and so destroyed after it, as giflib keeps a pointer to it.
  MemorySource source{bytes};
  int error = 0;
  GifFile gif(DGifOpen(&source, read_from_memory, &error));
  if (!gif) return std::nullopt;
  if (gif->SWidth <= 0 || gif->SHeight <= 0) return std::nullopt;
  int transparent_index = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) return std::nullopt;
    if (record == EXTENSION_RECORD_TYPE) {
      if (!read_extension(gif.get(), transparent_index)) return std::nullopt;
      continue;
    }
    // Another record here, such as the terminator of a file without frames, means there is no
    // image to draw.
    if (record != IMAGE_DESC_RECORD_TYPE) return std::nullopt;
    return draw_first_frame(gif.get(), transparent_index);
  }
}

}  // namespace velm::emoji_cache::decoders
