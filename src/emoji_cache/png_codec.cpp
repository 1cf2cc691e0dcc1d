/*
 * Converts between PNG bytes in memory and DecodedImage through libpng. The public functions
 * create the library structs, the memory stream and the buffers, then call read_png or write_png,
 * which set the jump point and do the work. An error inside libpng goes through on_png_error,
 * which keeps the text and jumps back there, and the function returns false. The caller's frame is
 * still intact then, so its destructors free everything.
 */
#include <csetjmp>
#include <cstring>
#include <string>

#include <png.h>

#include "emoji_cache/image.h"
#include "emoji_cache/image_decoders.h"

// libpng reports errors by longjmp. Every function that calls setjmp keeps only the png
// pointers as locals; what it fills lives in the caller's frame, so nothing of it is left
// indeterminate after a jump.
namespace velm::emoji_cache {
namespace {

struct PngErrorText {
  std::string message;
};

[[noreturn]] void on_png_error(png_structp png, png_const_charp message) {
  // The text is copied before the jump because the message may lie in a stack frame that the jump
  // abandons.
  if (auto* text = static_cast<PngErrorText*>(png_get_error_ptr(png))) text->message = message;
  png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

constexpr int kPreviewCompressionLevel = 1;

class PngReadStruct {
 public:
  // Keeps a pointer to `errors`, which must therefore outlive this object. png_ is declared before
  // info_ because the second initializer uses it. Either creation can fail, so ok() has to be
  // checked before the pointers are used.
  explicit PngReadStruct(PngErrorText& errors)
      : png_(png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors, on_png_error, on_png_warning)),
        info_(png_ ? png_create_info_struct(png_) : nullptr) {}
  PngReadStruct(const PngReadStruct&) = delete;
  PngReadStruct& operator=(const PngReadStruct&) = delete;
  // libpng's destroy functions accept null structs, so this also suits a construction that failed
  // halfway.
  ~PngReadStruct() { png_destroy_read_struct(&png_, &info_, nullptr); }

  bool ok() const { return png_ != nullptr && info_ != nullptr; }
  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  png_structp png_;
  png_infop info_;
};

class PngWriteStruct {
 public:
  explicit PngWriteStruct(PngErrorText& errors)
      : png_(png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors, on_png_error, on_png_warning)),
        info_(png_ ? png_create_info_struct(png_) : nullptr) {}
  PngWriteStruct(const PngWriteStruct&) = delete;
  PngWriteStruct& operator=(const PngWriteStruct&) = delete;
  ~PngWriteStruct() { png_destroy_write_struct(&png_, &info_); }

  bool ok() const { return png_ != nullptr && info_ != nullptr; }
  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  png_structp png_;
  png_infop info_;
};

struct MemorySource {
  std::span<const unsigned char> bytes;
  std::size_t offset = 0;
};

void read_from_memory(png_structp png, png_bytep out, png_size_t length) {
  auto* source = static_cast<MemorySource*>(png_get_io_ptr(png));
  // The offset never passes the size, so the subtraction cannot wrap, whereas offset + length
  // might. png_error does not return, so the copy runs only when all the bytes are there.
  if (length > source->bytes.size() - source->offset) png_error(png, "truncated PNG data");
  std::memcpy(out, source->bytes.data() + source->offset, length);
  source->offset += length;
}

void write_to_memory(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
  sink->insert(sink->end(), data, data + length);
}

void flush_nothing(png_structp) {}

// Has no case for palette images: read_png asks for their conversion to RGB first and calls this
// with the colour type after conversion.
std::optional<PixelFormat> format_of(int color_type) {
  switch (color_type) {
    case PNG_COLOR_TYPE_GRAY:
      return PixelFormat::Gray;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return PixelFormat::GrayAlpha;
    case PNG_COLOR_TYPE_RGB:
      return PixelFormat::Rgb;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return PixelFormat::Rgba;
    default:
      return std::nullopt;
  }
}

int color_type_of(PixelFormat format) {
  switch (format) {
    case PixelFormat::Gray:
      return PNG_COLOR_TYPE_GRAY;
    case PixelFormat::GrayAlpha:
      return PNG_COLOR_TYPE_GRAY_ALPHA;
    case PixelFormat::Rgb:
      return PNG_COLOR_TYPE_RGB;
    case PixelFormat::Rgba:
      return PNG_COLOR_TYPE_RGB_ALPHA;
  }
  return PNG_COLOR_TYPE_RGB_ALPHA;
}

// Lives in decode_png's frame, so both vectors are still destroyed normally when libpng jumps out
// of read_png.
struct PngDecodeOutput {
  DecodedImage image;
  std::vector<png_bytep> rows;
};

bool read_png(png_structp png, png_infop info, PngDecodeOutput& out) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  // Has to come before the resize calls below, as the dimensions are simply what the header
  // claims.
  if (!within_preview_pixels(width, height)) return false;
  const int color_type = png_get_color_type(png, info);
  // These conversions leave 8 or 16 bits per sample and no palette. A palette image becomes RGB,
  // or RGBA when it has a tRNS chunk; gray of 1, 2 or 4 bits is widened to 8.
  if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (color_type == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8) {
    png_set_expand_gray_1_2_4_to_8(png);
  }
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  png_set_interlace_handling(png);
  // Applies the conversions to the info struct. Colour type, bit depth and row size must be read
  // after this, or they would describe the file's rows instead of the output's.
  png_read_update_info(png, info);
  auto format = format_of(png_get_color_type(png, info));
  if (!format) return false;
  out.image.width = width;
  out.image.height = height;
  out.image.format = *format;
  out.image.bit_depth = png_get_bit_depth(png, info);
  const std::size_t row_bytes = png_get_rowbytes(png, info);
  // libpng writes its own row size through the row pointers, so it must agree with the size the
  // buffer is built from. An 8-bit RGBA row of 10 pixels has to be 40 bytes.
  if (row_bytes != out.image.row_bytes()) return false;
  out.image.pixels.resize(row_bytes * height);
  out.rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) out.rows[y] = out.image.pixels.data() + y * row_bytes;
  // Takes all rows at once because an interlaced image is filled in over several passes. Chunks
  // after the image data are not read.
  png_read_image(png, out.rows.data());
  return true;
}

// Refers to the image and the sink without owning them; both must stay alive until write_png
// returns.
struct PngEncodeInput {
  const DecodedImage& image;
  std::vector<png_bytep> rows;
  std::vector<unsigned char>* sink;
};

bool write_png(png_structp png, png_infop info, PngEncodeInput& in) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, in.sink, write_to_memory, flush_nothing);
  png_set_IHDR(png, info, in.image.width, in.image.height, in.image.bit_depth,
               color_type_of(in.image.format), PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // Previews are written on a pool thread while a sticker waits: for a 2048 × 2048 sticker the
  // default level and adaptive filters took 1.7 s of CPU, these 0.24 s, for a file a quarter
  // larger.
  png_set_compression_level(png, kPreviewCompressionLevel);
  // A single fixed filter spares libpng from trying several on each row.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_write_info(png, info);
  png_write_image(png, in.rows.data());
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

namespace decoders {

std::optional<DecodedImage> decode_png(std::span<const unsigned char> bytes) {
  PngErrorText errors;
  PngReadStruct reader(errors);
  if (!reader.ok()) return std::nullopt;
  // The read callback gets a pointer to this local and moves its offset forward, so it has to stay
  // in place until read_png is done.
  MemorySource source{bytes};
  png_set_read_fn(reader.png(), &source, read_from_memory);
  PngDecodeOutput out;
  // The error text is dropped here: callers learn only that there is no image.
  if (!read_png(reader.png(), reader.info(), out)) return std::nullopt;
  return std::move(out.image);
}

}  // namespace decoders

Result<std::vector<unsigned char>> encode_png(const DecodedImage& image) {
  // libpng reads as many bytes per row as the header fields imply, so a buffer that is too small
  // would be read past its end. Zero sizes need their own test because an empty buffer matches
  // them: 0 == 0.
  if (image.pixels.size() != image.row_bytes() * image.height || image.width == 0 ||
      image.height == 0) {
    return fail("image buffer does not match its size");
  }
  PngErrorText errors;
  PngWriteStruct writer(errors);
  if (!writer.ok()) return fail("cannot create PNG writer");
  std::vector<unsigned char> encoded;
  PngEncodeInput in{image, {}, &encoded};
  in.rows.resize(image.height);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    // libpng takes non-const row pointers but only reads them when writing.
    in.rows[y] = const_cast<png_bytep>(image.pixels.data() + y * image.row_bytes());
  }
  // On failure `encoded` may already hold part of a file; it is discarded and the text saved by
  // on_png_error is returned.
  if (!write_png(writer.png(), writer.info(), in)) return fail(errors.message);
  return encoded;
}

}  // namespace velm::emoji_cache
