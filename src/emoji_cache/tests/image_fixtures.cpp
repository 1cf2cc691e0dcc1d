/*
 * Builds image files in memory and returns them as byte strings, for tests that need PNG, JPEG,
 * GIF, WebP, BMP or ICO input of a chosen shape. Ordinary images go through an encoder; shapes
 * that need exact control, such as a GIF full of clear codes or a header with chosen dimensions,
 * are put together byte by byte with the put_ helpers. The functions share no state and use fixed
 * pixel patterns, so the content does not vary between runs.
 */
#include "emoji_cache/tests/image_fixtures.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <webp/encode.h>
#include <webp/mux.h>
#include <zlib.h>

#include "emoji_cache/image.h"

namespace velm::testing_support {
namespace {

std::string as_string(const std::vector<unsigned char>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Pixels are fully opaque, four bytes each. The cast makes the size calculation run in size_t
// instead of int.
std::vector<unsigned char> rgba_fill(int width, int height, unsigned char r, unsigned char g,
                                     unsigned char b) {
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4);
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = r;
    pixels[i + 1] = g;
    pixels[i + 2] = b;
    pixels[i + 3] = 0xFF;
  }
  return pixels;
}

// Write callback for giflib, which hands back the string passed to EGifOpen as UserData. It
// returns the full length because giflib treats a smaller count as a failed write. The string must
// live until EGifCloseFile, which still writes the trailer.
int append_output(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<std::string*>(gif->UserData);
  out->append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
  return length;
}

}  // namespace

std::string png_bytes(std::uint32_t width, std::uint32_t height, bool alpha, int bit_depth) {
  emoji_cache::DecodedImage image;
  image.width = width;
  image.height = height;
  image.format = alpha ? emoji_cache::PixelFormat::Rgba : emoji_cache::PixelFormat::Rgb;
  image.bit_depth = bit_depth;
  // row_bytes works from the fields set above, so they must be filled in before the buffer is
  // sized.
  image.pixels.resize(image.row_bytes() * height);
  // Bytes step by 7 and wrap at 256, so byte 37 is 259 stored as 3; neighbouring bytes therefore
  // differ.
  for (std::size_t i = 0; i < image.pixels.size(); ++i)
    image.pixels[i] = static_cast<unsigned char>(i * 7);
  auto encoded = emoji_cache::encode_png(image);
  if (!encoded) throw std::runtime_error(encoded.error().message);
  return as_string(*encoded);
}

std::string jpeg_bytes(std::uint32_t width, std::uint32_t height, bool gray, bool progressive) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  // The error handler has to be in place before jpeg_create_compress, which may already report
  // through it.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // With a null buffer libjpeg allocates the memory itself. The pointer and size are final only
  // after jpeg_finish_compress, and the caller must free the buffer.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = gray ? 1 : 3;
  info.in_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
  // Reads the input colour space set above and fills in the component table, so the sampling
  // changes below must come after it.
  jpeg_set_defaults(&info);
  if (progressive) {
    // Full-size chroma, so the decoder's coefficients take six bytes a pixel.
    for (int i = 0; i < info.num_components; ++i) {
      // Three components with one two-byte coefficient per pixel make the six bytes; the default
      // halved chroma would need only three.
      info.comp_info[i].h_samp_factor = 1;
      info.comp_info[i].v_samp_factor = 1;
    }
    jpeg_simple_progression(&info);
  }
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(static_cast<std::size_t>(width) * info.input_components, 0x80);
  while (info.next_scanline < info.image_height) {
    JSAMPROW pointer = row.data();
    jpeg_write_scanlines(&info, &pointer, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string out(reinterpret_cast<const char*>(buffer), size);
  // jpeg_destroy_compress does not release the output buffer, so it is freed here, after the copy
  // into the string.
  std::free(buffer);
  return out;
}

// Makes an 8 × 8 grey progressive JPEG with exactly the requested number of scans. Each scan
// carries one coefficient of the single block: with 3 scans they are coefficient 0, then 1, then
// 2. A block has 64 coefficients, so the count must lie between 1 and 64.
std::string jpeg_bytes_with_scans(int scans) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = 8;
  info.image_height = 8;
  info.input_components = 1;
  info.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&info);
  std::vector<jpeg_scan_info> script(static_cast<std::size_t>(scans));
  for (int i = 0; i < scans; ++i) {
    script[static_cast<std::size_t>(i)] = {1, {0}, i, i, 0, 0};
  }
  // Set after jpeg_set_defaults, which clears any scan script. The library keeps only the pointer,
  // so the vector must live until compression is finished.
  info.scan_info = script.data();
  info.num_scans = scans;
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(8);
  // The sloping pattern reaches at most 7 * 30 + 7 = 217, so no value wraps in a byte.
  for (int y = 0; info.next_scanline < info.image_height; ++y) {
    for (int x = 0; x < 8; ++x)
      row[static_cast<std::size_t>(x)] = static_cast<unsigned char>(x * 30 + y);
    JSAMPROW pointer = row.data();
    jpeg_write_scanlines(&info, &pointer, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string out(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return out;
}

// Screen and frame sizes are independent, so a test can ask for a frame that covers part of the
// screen or reaches beyond it.
std::string gif_frame_on_screen(int screen_width, int screen_height, int left, int top, int width,
                                int height) {
  std::string out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, append_output, &error);
  GifColorType colors[2] = {{0xFF, 0, 0}, {0, 0, 0xFF}};
  ColorMapObject* map = GifMakeMapObject(2, colors);
  EGifPutScreenDesc(gif, screen_width, screen_height, 1, 0, map);
  EGifPutImageDesc(gif, left, top, width, height, false, nullptr);
  std::vector<GifPixelType> line(static_cast<std::size_t>(width), 0);
  for (int y = 0; y < height; ++y) EGifPutLine(gif, line.data(), width);
  EGifCloseFile(gif, &error);
  // giflib made its own copy of the colour map, so this one still has to be freed here.
  GifFreeMapObject(map);
  return out;
}

std::string gif_bytes(int width, int height, bool animated) {
  std::string out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, append_output, &error);
  GifColorType colors[2] = {{0xFF, 0, 0}, {0, 0, 0xFF}};
  ColorMapObject* map = GifMakeMapObject(2, colors);
  // Selects GIF89a, the version that defines the graphics control extension. It must come before
  // the screen descriptor, because the version is written with it.
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, width, height, 1, 0, map);
  std::vector<GifPixelType> line(static_cast<std::size_t>(width));
  for (int frame = 0; frame < (animated ? 2 : 1); ++frame) {
    GraphicsControlBlock control{};
    // Counted in hundredths of a second, so each frame lasts 0.1 s.
    control.DelayTime = 10;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    // A graphics control extension applies to the image that follows, so it is written before the
    // frame's descriptor.
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension);
    EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr);
    // The frame number doubles as the colour index: the first frame is all red, the second all
    // blue.
    std::fill(line.begin(), line.end(), static_cast<GifPixelType>(frame));
    for (int y = 0; y < height; ++y) EGifPutLine(gif, line.data(), width);
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

// Noise leaves LZW few repeats to use, so the file stays large for its dimensions. The fixed seed
// gives the same noise on each call.
std::string noisy_gif_bytes(int width, int height) {
  std::string out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, append_output, &error);
  std::vector<GifColorType> colors(256);
  for (std::size_t i = 0; i < colors.size(); ++i) {
    colors[i] = {static_cast<GifByteType>(i), 0, static_cast<GifByteType>(255 - i)};
  }
  ColorMapObject* map = GifMakeMapObject(256, colors.data());
  EGifPutScreenDesc(gif, width, height, 8, 0, map);
  EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr);
  std::vector<GifPixelType> line(static_cast<std::size_t>(width));
  std::uint32_t state = 12345;
  for (int y = 0; y < height; ++y) {
    for (GifPixelType& pixel : line) {
      // Unsigned arithmetic wraps modulo 2^32, as this generator needs. The top eight bits are
      // used because its low bits repeat in short cycles.
      state = state * 1103515245u + 12345u;
      pixel = static_cast<GifPixelType>(state >> 24);
    }
    EGifPutLine(gif, line.data(), width);
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

// A clear code resets the decoder's table and yields no pixel, so the data can grow at will while
// the image stays one pixel. The resets also keep the code width at three bits throughout.
std::string gif_of_clear_codes(std::size_t clear_codes) {
  // Screen 1 × 1 with a table of four colours, then the frame's descriptor.
  std::string out("GIF89a\x01\x00\x01\x00\x81\x00\x00", 13);
  // The length is passed explicitly because the bytes include zeros, where a plain C string would
  // end.
  out += std::string("\xFF\x00\x00\x00\x00\xFF\x00\xFF\x00\xFF\xFF\xFF", 12);
  out += std::string("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
  constexpr int kMinCodeBits = 2;  // codes of three bits: clear 4, end 5
  out += static_cast<char>(kMinCodeBits);
  std::string data;
  std::uint32_t pending = 0;
  int pending_bits = 0;
  // Packs codes starting from the lowest bit, as GIF requires. For one clear code the values 4, 0
  // and 5 combine to 4 + (5 << 6) = 0x144: byte 0x44 is written here, and the last bit is flushed
  // after the loop as 0x01.
  auto put = [&](std::uint32_t code) {
    pending |= code << pending_bits;
    pending_bits += 3;
    while (pending_bits >= 8) {
      data += static_cast<char>(pending & 0xFF);
      pending >>= 8;
      pending_bits -= 8;
    }
  };
  for (std::size_t i = 0; i < clear_codes; ++i) put(4);
  put(0);
  put(5);
  if (pending_bits > 0) data += static_cast<char>(pending & 0xFF);
  // A sub-block's length is a single byte, so 300 bytes of data become blocks of 255 and 45.
  for (std::size_t at = 0; at < data.size(); at += 255) {
    const std::string block = data.substr(at, 255);
    out += static_cast<char>(block.size());
    out += block;
  }
  // An empty sub-block ends the image data; the semicolon is the file's trailer.
  out += '\0';
  out += ';';
  return out;
}

std::string webp_bytes(int width, int height, bool animated) {
  if (!animated) {
    std::vector<unsigned char> pixels = rgba_fill(width, height, 0xFF, 0, 0);
    std::uint8_t* output = nullptr;
    std::size_t size = WebPEncodeLosslessRGBA(pixels.data(), width, height, width * 4, &output);
    std::string out(reinterpret_cast<const char*>(output), size);
    WebPFree(output);
    return out;
  }
  WebPAnimEncoderOptions options;
  WebPAnimEncoderOptionsInit(&options);
  WebPAnimEncoder* encoder = WebPAnimEncoderNew(width, height, &options);
  WebPConfig config;
  WebPConfigInit(&config);
  config.lossless = 1;
  int timestamp = 0;
  // Red comes first, then blue, so the two frames really differ.
  for (unsigned char blue : {0, 0xFF}) {
    std::vector<unsigned char> pixels = rgba_fill(width, height, blue ? 0 : 0xFF, 0, blue);
    WebPPicture picture;
    WebPPictureInit(&picture);
    picture.width = width;
    picture.height = height;
    // Must be set before the import, so that the pixels are stored as ARGB and not converted to
    // YUV, which would lose colour detail.
    picture.use_argb = 1;
    WebPPictureImportRGBA(&picture, pixels.data(), width * 4);
    WebPAnimEncoderAdd(encoder, &picture, timestamp, &config);
    WebPPictureFree(&picture);
    timestamp += 100;
  }
  // A null picture marks the end. Its timestamp, 200 ms, gives the second frame, which began at
  // 100, its duration.
  WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
  WebPData data;
  WebPDataInit(&data);
  WebPAnimEncoderAssemble(encoder, &data);
  std::string out(reinterpret_cast<const char*>(data.bytes), data.size);
  WebPDataClear(&data);
  WebPAnimEncoderDelete(encoder);
  return out;
}

// Repeats a single 1 × 1 image on a canvas of any chosen size, so the file stays small however
// large the canvas claims to be. The muxer is used directly because the animation encoder expects
// pictures as large as the canvas.
std::string webp_animation_bytes(int canvas_width, int canvas_height, int frames) {
  const std::string pixel = webp_bytes(1, 1);
  WebPMux* mux = WebPMuxNew();
  WebPMuxSetCanvasSize(mux, canvas_width, canvas_height);
  WebPMuxAnimParams params{0, 0};
  WebPMuxSetAnimationParams(mux, &params);
  for (int i = 0; i < frames; ++i) {
    WebPMuxFrameInfo frame{};
    frame.bitstream = {reinterpret_cast<const std::uint8_t*>(pixel.data()), pixel.size()};
    frame.duration = 100;
    frame.id = WEBP_CHUNK_ANMF;
    frame.dispose_method = WEBP_MUX_DISPOSE_NONE;
    frame.blend_method = WEBP_MUX_NO_BLEND;
    // The final 1 asks the muxer to copy the frame's bytes.
    if (WebPMuxPushFrame(mux, &frame, 1) != WEBP_MUX_OK) throw std::runtime_error("push frame");
  }
  WebPData data;
  WebPDataInit(&data);
  if (WebPMuxAssemble(mux, &data) != WEBP_MUX_OK) throw std::runtime_error("assemble");
  std::string out(reinterpret_cast<const char*>(data.bytes), data.size);
  WebPDataClear(&data);
  WebPMuxDelete(mux);
  return out;
}

namespace {

void put_be(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(value >> shift));
}

// The length counts the data alone, while the checksum covers the type and the data. An empty IEND
// chunk thus has length 0 but a checksum over its four letters.
void put_png_chunk(std::string& out, const char* type, const std::string& data) {
  put_be(out, static_cast<std::uint32_t>(data.size()));
  const std::string body = type + data;
  out += body;
  put_be(out, static_cast<std::uint32_t>(
                  crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

}  // namespace

// Produces an image of large dimensions without holding its pixels: only one row, one output chunk
// and the compressed result are in memory.
std::string flat_png_bytes(std::uint32_t width, std::uint32_t height) {
  std::string header;
  put_be(header, width);
  put_be(header, height);
  header += std::string("\x08\x00\x00\x00\x00", 5);  // 8-bit grey, not interlaced
  // Each row is its filter byte and the pixels, all zero; fed to zlib a row at a time.
  std::vector<unsigned char> row(width + 1, 0);
  std::string compressed;
  z_stream stream{};
  deflateInit(&stream, Z_BEST_COMPRESSION);
  std::vector<unsigned char> chunk(64 * 1024);
  // Runs one pass more than there are rows; the extra pass has no input and finishes the stream.
  for (std::uint32_t y = 0; y <= height; ++y) {
    const bool last = y == height;
    stream.next_in = last ? nullptr : row.data();
    stream.avail_in = last ? 0 : static_cast<uInt>(row.size());
    // A completely filled chunk may mean that more output is waiting, so deflate is called again
    // until some space is left over.
    do {
      stream.next_out = chunk.data();
      stream.avail_out = static_cast<uInt>(chunk.size());
      deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
      compressed.append(reinterpret_cast<const char*>(chunk.data()),
                        chunk.size() - stream.avail_out);
    } while (stream.avail_out == 0);
  }
  deflateEnd(&stream);
  std::string out("\x89PNG\r\n\x1a\n", 8);
  put_png_chunk(out, "IHDR", header);
  put_png_chunk(out, "IDAT", compressed);
  put_png_chunk(out, "IEND", "");
  return out;
}

namespace {

// Lowest byte first: 2835 is 0x0B13 and is written as 13 0B, then zeros up to the requested width.
// At most four bytes may be asked for, since the value has 32 bits.
void put_le(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

// BITMAPINFOHEADER; `rows` is the height field (an icon stores twice its height).
void put_info_header(std::string& out, std::int32_t width, std::int32_t rows, int bits,
                     std::uint32_t image_bytes) {
  put_le(out, 40, 4);
  put_le(out, static_cast<std::uint32_t>(width), 4);
  put_le(out, static_cast<std::uint32_t>(rows), 4);
  put_le(out, 1, 2);
  put_le(out, static_cast<std::uint32_t>(bits), 2);
  put_le(out, 0, 4);  // no compression
  put_le(out, image_bytes, 4);
  put_le(out, 2835, 4);
  put_le(out, 2835, 4);
  put_le(out, 0, 4);
  put_le(out, 0, 4);
}

}  // namespace

std::string bmp_bytes(std::int32_t width, std::int32_t height) {
  // Rows are padded to a multiple of four bytes: width 1 needs 3 bytes and takes 4, width 2 needs
  // 6 and takes 8.
  const std::uint32_t row = (static_cast<std::uint32_t>(width) * 3 + 3) / 4 * 4;
  const std::uint32_t image = row * static_cast<std::uint32_t>(height);
  std::string out = "BM";
  // The pixels begin at byte 54, after a 14-byte file header and the 40-byte info header.
  put_le(out, 54 + image, 4);
  put_le(out, 0, 4);
  put_le(out, 54, 4);
  put_info_header(out, width, height, 24, image);
  // Small files only: a crafted header may claim more than the bytes hold.
  if (image <= 1 << 20) {
    for (std::int32_t y = 0; y < height; ++y) {
      for (std::int32_t x = 0; x < width; ++x) out += std::string("\x00\x00\xFF", 3);  // BGR
      out.append(row - static_cast<std::uint32_t>(width) * 3, '\0');
    }
  }
  return out;
}

std::string ico_bytes(int width, int height) {
  const auto w = static_cast<std::uint32_t>(width);
  const auto h = static_cast<std::uint32_t>(height);
  // The mask has one bit per pixel, with rows padded to 32 bits: width 16 takes 4 bytes, width 33
  // takes 8.
  const std::uint32_t mask_row = (w + 31) / 32 * 4;
  const std::uint32_t image = w * h * 4 + mask_row * h;
  std::string out;
  put_le(out, 0, 2);
  put_le(out, 1, 2);  // icon
  put_le(out, 1, 2);  // one image
  // The directory has one byte per dimension, and a stored 0 stands for 256, which the remainder
  // produces.
  out.push_back(static_cast<char>(width % 256));
  out.push_back(static_cast<char>(height % 256));
  put_le(out, 0, 2);   // no palette, reserved
  put_le(out, 1, 2);   // planes
  put_le(out, 32, 2);  // bits
  // The size covers the info header, pixels and mask: 40 + 1024 + 64 = 1128 for a 16 × 16 icon.
  put_le(out, 40 + image, 4);
  // The image follows directly after the 6-byte directory header and its single 16-byte entry.
  put_le(out, 6 + 16, 4);
  put_info_header(out, width, height * 2, 32, image);
  for (std::uint32_t i = 0; i < w * h; ++i) out += std::string("\x00\x00\xFF\xFF", 4);  // BGRA
  // Zero bits in the mask leave every pixel visible, in keeping with the full alpha above.
  out.append(mask_row * h, '\0');
  return out;
}

}  // namespace velm::testing_support
