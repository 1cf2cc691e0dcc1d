#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "emoji_cache/image_decoders.h"

// libjpeg reports errors through error_exit, which must not return; it jumps back to the
// setjmp in read_jpeg, whose outputs live in the caller's frame.
namespace velm::emoji_cache::decoders {
namespace {

struct JpegErrors {
  jpeg_error_mgr manager;  // first member: libjpeg hands back a pointer to it
  std::jmp_buf jump;
};

[[noreturn]] void on_jpeg_error(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

void on_jpeg_message(j_common_ptr) {}

// Each scan of a multi-scan file goes over the whole image again, and nothing in the format
// bounds their number; libjpeg calls this between the pieces of input it takes in.
void stop_after_too_many_scans(j_common_ptr common) {
  const auto* info = reinterpret_cast<j_decompress_ptr>(common);
  if (info->input_scan_number > kMaxJpegScans) on_jpeg_error(common);
}

class JpegDecompress {
 public:
  JpegDecompress() = default;
  JpegDecompress(const JpegDecompress&) = delete;
  JpegDecompress& operator=(const JpegDecompress&) = delete;
  // Safe on a struct that was never created: it checks its memory manager first.
  ~JpegDecompress() { jpeg_destroy_decompress(&info); }

  jpeg_decompress_struct info{};
  jpeg_progress_mgr progress{.progress_monitor = stop_after_too_many_scans};
};

bool read_jpeg(JpegDecompress& decompress, JpegErrors& errors, std::span<const unsigned char> bytes,
               DecodedImage& out) {
  jpeg_decompress_struct& info = decompress.info;
  if (setjmp(errors.jump)) return false;
  jpeg_create_decompress(&info);
  info.progress = &decompress.progress;
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
  // Four-channel (CMYK, YCCK) files have no conversion to RGB in libjpeg.
  if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) return false;
  const bool gray = info.num_components == 1;
  info.out_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
  if (!within_preview_pixels(info.image_width, info.image_height)) return false;
  // Beyond this the library would need a backing store, which this build of it does not have,
  // so the decode fails instead.
  info.mem->max_memory_to_use = static_cast<long>(kMaxDecoderMemoryBytes);
  jpeg_start_decompress(&info);
  out.width = info.output_width;
  out.height = info.output_height;
  out.format = gray ? PixelFormat::Gray : PixelFormat::Rgb;
  out.bit_depth = 8;
  if (static_cast<int>(info.output_components) != channel_count(out.format)) return false;
  const std::size_t row_bytes = out.row_bytes();
  out.pixels.resize(row_bytes * out.height);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out.pixels.data() + info.output_scanline * row_bytes;
    if (jpeg_read_scanlines(&info, &row, 1) != 1) return false;
  }
  jpeg_finish_decompress(&info);
  return true;
}

}  // namespace

std::optional<DecodedImage> decode_jpeg(std::span<const unsigned char> bytes) {
  JpegErrors errors;
  JpegDecompress decompress;
  decompress.info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = on_jpeg_error;
  errors.manager.output_message = on_jpeg_message;
  DecodedImage image;
  if (!read_jpeg(decompress, errors, bytes, image)) return std::nullopt;
  return image;
}

}  // namespace velm::emoji_cache::decoders
