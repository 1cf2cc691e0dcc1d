/*
 * Checks that image bytes in several formats decode to the expected pixels, that damaged or
 * oversized files are refused, and that previews are written and found again on disk. The tests
 * take small files from the fixtures, mostly overwrite header fields at fixed offsets with the
 * put_ helpers, and hand the bytes to decode_image or to the BMP, ICO and GIF scans as a span made
 * by bytes_of. The tables pair such bytes with an expected size or verdict, and the limits are
 * tried on both sides where they matter. The preview tests share files within a fresh temporary
 * directory, so the order of their steps counts.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <fstream>

#include "emoji_cache/atomic_file.h"
#include "emoji_cache/bmp_header.h"
#include "emoji_cache/gif_lzw_scan.h"
#include "emoji_cache/ico_header.h"
#include "emoji_cache/image.h"
#include "emoji_cache/preview_files.h"
#include "emoji_cache/tests/image_fixtures.h"
#include "emoji_cache/tests/temp_dir.h"

namespace velm::emoji_cache {
namespace {

namespace fixtures = testing_support;

// The span points into the string and copies nothing, so the string has to outlive it. A temporary
// passed straight into a call is fine because it lives until the full expression ends; storing the
// span of a temporary is not.
std::span<const unsigned char> bytes_of(const std::string& text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// Overwrites four existing bytes, highest first: 100,000 is 0x000186A0 and becomes 00 01 86 A0.
// Nothing is appended or checked, so at + 3 must lie inside the string.
void put_be32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (24 - 8 * i));
}

struct DecodeCase {
  const char* name;
  std::string bytes;
  std::uint32_t width;
  std::uint32_t height;
  PixelFormat format;
  int bit_depth;
};

TEST(ImageTest, DecodesEachFormatAtItsPixelSize) {
  const DecodeCase cases[] = {
      {"png rgba", fixtures::png_bytes(5, 3), 5, 3, PixelFormat::Rgba, 8},
      {"png rgb 16", fixtures::png_bytes(4, 2, false, 16), 4, 2, PixelFormat::Rgb, 16},
      {"jpeg", fixtures::jpeg_bytes(9, 7), 9, 7, PixelFormat::Rgb, 8},
      {"jpeg gray", fixtures::jpeg_bytes(8, 8, true), 8, 8, PixelFormat::Gray, 8},
      {"gif", fixtures::gif_bytes(6, 4), 6, 4, PixelFormat::Rgba, 8},
      {"gif animated", fixtures::gif_bytes(6, 4, true), 6, 4, PixelFormat::Rgba, 8},
      {"webp", fixtures::webp_bytes(7, 5), 7, 5, PixelFormat::Rgb, 8},  // opaque: no alpha
      {"webp animated", fixtures::webp_bytes(7, 5, true), 7, 5, PixelFormat::Rgba, 8},
      {"jpeg progressive", fixtures::jpeg_bytes(9, 7, false, true), 9, 7, PixelFormat::Rgb, 8},
      {"bmp", fixtures::bmp_bytes(5, 3), 5, 3, PixelFormat::Rgb, 8},
      {"ico", fixtures::ico_bytes(6, 4), 6, 4, PixelFormat::Rgba, 8},
  };
  for (const DecodeCase& c : cases) {
    auto image = decode_image(bytes_of(c.bytes));
    // A failed ASSERT leaves the whole test, which keeps the lines below from dereferencing an
    // empty result; the name tells which row failed.
    ASSERT_TRUE(image) << c.name;
    EXPECT_EQ(image->width, c.width) << c.name;
    EXPECT_EQ(image->height, c.height) << c.name;
    EXPECT_EQ(image->format, c.format) << c.name;
    EXPECT_EQ(image->bit_depth, c.bit_depth) << c.name;
    // The buffer must hold exactly the rows and nothing after them, whatever the format and bit
    // depth.
    EXPECT_EQ(image->pixels.size(), image->row_bytes() * image->height) << c.name;
  }
}

TEST(ImageTest, AnimationsGiveTheirFirstFrame) {
  // The first frame is red, the second blue.
  for (const std::string& bytes :
       {fixtures::gif_bytes(3, 3, true), fixtures::webp_bytes(3, 3, true)}) {
    auto image = decode_image(bytes_of(bytes));
    ASSERT_TRUE(image);
    // Byte 0 is red and byte 2 is blue whether the pixel has three channels or four, so the same
    // two checks serve both formats. A second frame taken by mistake would swap the values.
    EXPECT_EQ(image->pixels[0], 0xFF);
    EXPECT_EQ(image->pixels[2], 0x00);
  }
}

// Sixteen bits per channel with alpha would expose an encoder that drops depth, swaps bytes or
// loses transparency. The comparison is between two decodes, so it shows that encode_png undoes
// decode_image, not that the first decode is right.
TEST(ImageTest, PngRoundTripKeepsPixels) {
  std::string png = fixtures::png_bytes(4, 3, true, 16);
  auto image = decode_image(bytes_of(png));
  ASSERT_TRUE(image);
  auto again = encode_png(*image);
  ASSERT_TRUE(again);
  auto decoded = decode_image(*again);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->pixels, image->pixels);
}

TEST(ImageTest, RejectsDamagedAndNonImageBytes) {
  std::string png = fixtures::png_bytes(16, 16);
  std::string jpeg = fixtures::jpeg_bytes(16, 16);
  std::string gif = fixtures::gif_bytes(16, 16);
  std::string webp = fixtures::webp_bytes(16, 16);
  // The PNG cut at 40 bytes keeps its signature (8 bytes) and whole IHDR chunk (25 bytes), so its
  // size is readable and the refusal has to come from the pixel data that never arrives. The last
  // entry is a bare PNG signature, which is enough to recognise the format and nothing more.
  const std::string cases[] = {
      "",
      "<svg xmlns='http://www.w3.org/2000/svg'/>",
      "<html><body>404</body></html>",
      png.substr(0, 40),
      jpeg.substr(0, 30),
      gif.substr(0, 20),
      webp.substr(0, 24),
      std::string("\x89PNG\r\n\x1a\n", 8),
  };
  for (const std::string& bytes : cases) {
    EXPECT_FALSE(decode_image(bytes_of(bytes))) << bytes.size();
  }
}

// Each file claims a size above the cap in its header; decoding must refuse before it takes
// the memory (under ASan an attempt would abort on the allocation).
TEST(ImageTest, SizeCapIsCheckedFromHeaderDimensions) {
  std::string png = fixtures::png_bytes(2, 2);
  put_be32(png, 16, 100'000);
  put_be32(png, 20, 100'000);
  // The chunk's CRC covers its type and data, 4 + 13 = 17 bytes from offset 12, and is stored
  // right after them at 29. Without a new CRC the file could be refused as corrupt, and the test
  // would pass without reaching the size cap.
  put_be32(
      png, 29,
      static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17)));

  std::string jpeg = fixtures::jpeg_bytes(2, 2);
  // Finds the baseline frame header. Height follows the marker by five bytes and width by seven,
  // after the marker itself, a two-byte length and the precision byte.
  std::size_t sof = jpeg.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  for (std::size_t at : {sof + 5, sof + 7}) {
    jpeg[at] = static_cast<char>(0xFD);
    jpeg[at + 1] = static_cast<char>(0xE8);  // 65000
  }

  // Screen and frame: a frame alone above the bound is refused as well.
  std::string gif = fixtures::gif_bytes(2, 2);
  // Searches for the image separator followed by a zero left and top. The length is given because
  // the pattern holds zero bytes, which would end a plain literal after its first character.
  const std::size_t frame = gif.find(std::string("\x2C\0\0\0\0", 5));
  ASSERT_NE(frame, std::string::npos);
  for (std::size_t at : {std::size_t{6}, std::size_t{7}, std::size_t{8}, std::size_t{9}, frame + 5,
                         frame + 6, frame + 7, frame + 8}) {
    gif[at] = static_cast<char>(0xFF);
  }

  std::string webp = fixtures::webp_bytes(2, 2);
  // The offsets below hold only for a lossless file, where the payload starts at 20 with a
  // signature byte and the two sizes follow it.
  ASSERT_EQ(webp.substr(12, 4), "VP8L");
  // Width and height are stored as 14 bits each, less one. Those 28 bits fill three bytes and the
  // low half of a fourth, so all ones gives 16383 + 1 on both sides; the mask keeps the four bits
  // above them unchanged.
  webp[21] = webp[22] = webp[23] = static_cast<char>(0xFF);
  webp[24] = static_cast<char>((webp[24] & 0xF0) | 0x0F);  // 16384 × 16384

  for (const std::string& bytes : {png, jpeg, gif, webp}) {
    EXPECT_FALSE(decode_image(bytes_of(bytes)));
  }
  EXPECT_TRUE(within_preview_pixels(2048, 2048));
  // A long thin image is accepted too: the cap is on the product, not on either side.
  EXPECT_TRUE(within_preview_pixels(1, kMaxPreviewPixels));
  EXPECT_FALSE(within_preview_pixels(2049, 2048));
  EXPECT_FALSE(within_preview_pixels(0, 5));
  // Multiplied in 32 bits, this product would wrap round to 1 and pass, so the check has to work
  // in a wider type or avoid the multiplication.
  EXPECT_FALSE(within_preview_pixels(0xFFFFFFFF, 0xFFFFFFFF));
}

// Writes two existing bytes, high byte first, as JPEG stores its sizes: 10,000 is 0x2710 and
// becomes 27 10.
void put_be16(std::string& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<char>(value >> 8);
  bytes[at + 1] = static_cast<char>(value & 0xFF);
}

// Each file's pixels alone would fit in memory; the decoder's own memory or work would not, so
// the decode is refused before that memory is taken.
TEST(ImageTest, DecoderMemoryCountsAgainstTheCap) {
  // 10,000 × 10,000: 300 MB of output, 600 MB of coefficients.
  std::string progressive = fixtures::jpeg_bytes(16, 16, false, true);
  // A progressive frame has its own marker, FF C2, but the same layout after it as the baseline
  // one.
  std::size_t sof = progressive.find("\xFF\xC2");
  ASSERT_NE(sof, std::string::npos);
  put_be16(progressive, sof + 5, 10'000);
  put_be16(progressive, sof + 7, 10'000);
  std::string many_frames = fixtures::webp_animation_bytes(1, 1, 10'001);
  // 30,000 × 30,000 claimed by a few bytes.
  std::string bmp = fixtures::bmp_bytes(30'000, 30'000);
  for (const std::string* bytes : {&progressive, &many_frames, &bmp}) {
    EXPECT_FALSE(decode_image(bytes_of(*bytes))) << bytes->size();
  }
  // A count of 10,000 frames still decodes on a larger canvas, while 10,001 frames of one pixel
  // are refused above, so it is the number of frames that decides there and not their total area.
  EXPECT_TRUE(decode_image(bytes_of(fixtures::webp_animation_bytes(64, 64, 10'000))));
}

struct BombCase {
  const char* name;
  std::string bytes;
  // The decoded size, or none for a refusal.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
};

// Small files that claim far more pixels, or far more work, than any preview needs. Each is
// refused or decoded at the size of what it really draws, and what a real sticker has still
// decodes as the image it is.
TEST(ImageTest, DecompressionBombsAreRefusedOrGiveWhatTheyDraw) {
  using Size = std::pair<std::uint32_t, std::uint32_t>;
  // A GIF screen or WebP canvas within the pixel bound gives the whole canvas; one above it gives
  // just the first frame, clipped to the canvas. A frame 3 wide at left 11,584 on a screen 11,585
  // wide has one column left, hence 1 × 2. At left 6,000 on a screen of 5,000 nothing is left, so
  // the file is refused. The JPEG fixture makes at most 64 scans, so the row just over the limit
  // needs kMaxJpegScans to stay at 63 or below.
  const BombCase cases[] = {
      // A screen of 11,585 × 11,585 around a 1 × 1 frame: 35 bytes.
      {"gif screen", fixtures::gif_frame_on_screen(11'585, 11'585, 0, 0, 1, 1), Size{1, 1}},
      {"gif frame far out", fixtures::gif_frame_on_screen(11'585, 11'585, 9'000, 7'000, 3, 2),
       Size{3, 2}},
      {"gif frame past the edge", fixtures::gif_frame_on_screen(11'585, 11'585, 11'584, 0, 3, 2),
       Size{1, 2}},
      {"gif frame off the screen", fixtures::gif_frame_on_screen(5'000, 5'000, 6'000, 0, 3, 2),
       std::nullopt},
      {"gif screen within bound", fixtures::gif_frame_on_screen(40, 30, 5, 5, 3, 2), Size{40, 30}},
      {"webp canvas", fixtures::webp_animation_bytes(8'192, 4'096, 1), Size{1, 1}},
      {"webp canvas within bound", fixtures::webp_animation_bytes(2'048, 2'048, 1),
       Size{2'048, 2'048}},
      // 8192 × 8192 real pixels in about 65 KB.
      {"png", fixtures::flat_png_bytes(8'192, 8'192), std::nullopt},
      {"png within bound", fixtures::flat_png_bytes(2'048, 2'048), Size{2'048, 2'048}},
      {"png just over", fixtures::flat_png_bytes(2'049, 2'048), std::nullopt},
      {"jpeg scans over", fixtures::jpeg_bytes_with_scans(kMaxJpegScans + 1), std::nullopt},
      {"jpeg scans at limit", fixtures::jpeg_bytes_with_scans(kMaxJpegScans), Size{8, 8}},
  };
  for (const BombCase& c : cases) {
    auto image = decode_image(bytes_of(c.bytes));
    if (!c.size) {
      EXPECT_FALSE(image) << c.name;
      continue;
    }
    ASSERT_TRUE(image) << c.name;
    EXPECT_EQ(Size(image->width, image->height), *c.size) << c.name;
    EXPECT_EQ(image->pixels.size(), image->row_bytes() * image->height) << c.name;
  }
}

TEST(ImageTest, AFrameShownAloneKeepsItsPixels) {
  // The frame is red and opaque.
  for (const std::string& bytes : {fixtures::gif_frame_on_screen(11'585, 11'585, 70, 9, 2, 2),
                                   fixtures::webp_animation_bytes(8'192, 4'096, 1)}) {
    auto image = decode_image(bytes_of(bytes));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->format, PixelFormat::Rgba);
    // Compares the first pixel whole, alpha included: a frame cut out of its canvas must not turn
    // transparent or pick up a background colour.
    EXPECT_EQ(std::vector<unsigned char>(image->pixels.begin(), image->pixels.begin() + 4),
              (std::vector<unsigned char>{0xFF, 0, 0, 0xFF}));
  }
}

// The counterpart of put_be32 for BMP and ICO fields, lowest byte first. It writes four bytes even
// where the field has two, so it also overwrites the two bytes after a 16-bit field.
void put_le32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// Field offsets in a file with a 40-byte info header.
constexpr std::size_t kBmpDataOffset = 10;
constexpr std::size_t kBmpHeaderSize = 14;
constexpr std::size_t kBmpWidth = 18;
constexpr std::size_t kBmpHeight = 22;
constexpr std::size_t kBmpBits = 28;  // 16 bits; the compression after it is 0 as well
constexpr std::size_t kBmpCompression = 30;
constexpr std::size_t kBmpColours = 46;

// One patched header. The fields are pairs of offset and value, written in list order over a copy
// of a good file.
struct BmpCase {
  const char* name;
  // Order matters where writes overlap: a bit count at 28 also clears the low half of the
  // compression at 30, so kBmpBits has to come before kBmpCompression.
  std::vector<std::pair<std::size_t, std::uint32_t>> fields;
  bool possible;
};

TEST(BmpHeaderTest, ImpossibleHeadersAreRefusedBeforeTheLoader) {
  const std::string plain = fixtures::bmp_bytes(5, 3);  // 24-bit, 102 bytes, data at 54
  const auto end = static_cast<std::uint32_t>(plain.size());
  // The base file has rows of 15 bytes padded to 16, so 54 + 3 × 16 = 102. A fourth row needs 64
  // bytes where 48 are left, and 32 bits need 3 × 20 = 60, so both fail; 16 bits need 3 × 12 = 36
  // and fit. Two colours take 8 bytes, which moves the data to 62. Three colour masks take 12 and
  // move it to 66, leaving exactly the 36 bytes that 16-bit rows need.
  const BmpCase cases[] = {
      {"as written", {}, true},
      {"rows top-down", {{kBmpHeight, static_cast<std::uint32_t>(-3)}}, true},
      {"two colours of one bit", {{kBmpBits, 1}, {kBmpColours, 2}, {kBmpDataOffset, 62}}, true},
      {"colour count from fuzzing", {{kBmpColours, 0xF6F6F6F6}}, false},
      {"colour table past the data", {{kBmpColours, 2}}, false},
      {"more colours than bits allow",
       {{kBmpBits, 1}, {kBmpColours, 3}, {kBmpDataOffset, end}},
       false},
      {"unknown header size", {{kBmpHeaderSize, 0xF6F6F6F6}}, false},
      {"header past the end", {{kBmpHeaderSize, 124}}, false},
      {"odd bit count", {{kBmpBits, 7}}, false},
      {"data past the end", {{kBmpDataOffset, end + 1}}, false},
      {"data inside the header", {{kBmpDataOffset, 20}}, false},
      {"no width", {{kBmpWidth, 0}}, false},
      {"negative width", {{kBmpWidth, static_cast<std::uint32_t>(-5)}}, false},
      {"too many pixels", {{kBmpWidth, 30'000}, {kBmpHeight, 30'000}}, false},
      {"rows past the end", {{kBmpHeight, 4}}, false},
      {"rows of 32 bits past the end", {{kBmpBits, 32}}, false},
      {"fewer bits in the rows there are", {{kBmpBits, 16}}, true},
      {"colour masks", {{kBmpBits, 32}, {kBmpCompression, 3}, {kBmpHeight, 2}, {kBmpDataOffset, 66}},
       false},  // 2 rows of 20 bytes after the masks: 36 bytes are left
      {"colour masks that fit", {{kBmpBits, 16}, {kBmpCompression, 3}, {kBmpDataOffset, 66}}, true},
      {"colour masks of 24 bits", {{kBmpCompression, 3}, {kBmpDataOffset, 66}}, false},
      {"unknown compression", {{kBmpCompression, 4}}, false},
      {"run lengths of 24 bits", {{kBmpCompression, 1}}, false},
  };
  for (const BmpCase& c : cases) {
    std::string bytes = plain;
    for (const auto& [at, value] : c.fields) put_le32(bytes, at, value);
    EXPECT_EQ(is_possible_bmp(bytes_of(bytes)), c.possible) << c.name;
    // A refused header must stop decode_image as well, which shows that the check is really in its
    // path. For accepted headers this test looks at the check alone.
    if (!c.possible) {
      EXPECT_FALSE(decode_image(bytes_of(bytes))) << c.name;
    }
  }
  EXPECT_FALSE(is_possible_bmp(bytes_of(plain.substr(0, 20))));
  // The byte cut off is just the padding of the last row, and the file is refused all the same:
  // rows count at their padded length.
  EXPECT_FALSE(is_possible_bmp(bytes_of(plain.substr(0, plain.size() - 1))));
}

// A 1 × 1 palette image of 8 bits whose run-length rows follow the headers and palette.
std::string run_length_bmp(std::uint32_t width, std::uint32_t height, const std::string& rows) {
  // Keeps the 54 header bytes of a real file and puts a full palette of 256 four-byte entries
  // after them, so the rows start at 54 + 1024 = 1078. The size, offset and image fields are then
  // rewritten to agree with the new layout.
  std::string bytes = fixtures::bmp_bytes(1, 1).substr(0, 54) + std::string(256 * 4, '\0') + rows;
  put_le32(bytes, 2, static_cast<std::uint32_t>(bytes.size()));
  put_le32(bytes, kBmpDataOffset, 54 + 256 * 4);
  put_le32(bytes, kBmpWidth, width);
  put_le32(bytes, kBmpHeight, height);
  // Must be written before the compression, since this four-byte write also covers the low half of
  // that field.
  put_le32(bytes, kBmpBits, 8);
  put_le32(bytes, kBmpCompression, 1);
  return bytes;
}

TEST(BmpHeaderTest, RunLengthRowsMustReachTheirEndInTheFile) {
  // The lengths are passed explicitly because these codes contain zero bytes. A pair starting with
  // a nonzero count repeats a colour; after a zero, 0 ends the line, 1 ends the image, 2 moves by
  // the next two bytes, and 3 or more copies that many pixels, padded to an even length.
  const std::string row("\x02\x07\x00\x00", 4);  // two pixels of colour 7, end of line
  const std::string end("\x00\x01", 2);
  const std::string literal("\x00\x03\x01\x02\x03\x00", 6);  // three pixels, one pad byte
  const std::string delta("\x00\x02\x00\x01", 4);
  const struct {
    const char* name;
    std::string rows;
    bool possible;
  } cases[] = {
      {"rows and the end", row + row + end, true},
      {"a literal run and a move", literal + delta + end, true},
      {"the end within a literal run", std::string("\x00\x04\x00\x01\x00\x00", 6), false},
      {"no end", row + row, false},
      {"cut inside the end", row + "\x00", false},
      {"nothing", "", false},
  };
  for (const auto& c : cases) {
    const std::string bytes = run_length_bmp(4, 2, c.rows);
    EXPECT_EQ(is_possible_bmp(bytes_of(bytes)), c.possible) << c.name;
    // Unlike the header table above, the decoder has to agree with the check in both directions
    // here.
    EXPECT_EQ(decode_image(bytes_of(bytes)).has_value(), c.possible) << c.name;
  }
}

// Offsets in the icon fixture: one entry, then its 40-byte bitmap header.
constexpr std::size_t kIcoCount = 4;
constexpr std::size_t kIcoEntrySize = 14;
constexpr std::size_t kIcoEntryOffset = 18;
constexpr std::size_t kIcoInner = 22;

TEST(IcoHeaderTest, EntriesAndTheirHeadersMustLieInTheFile) {
  const std::string plain = fixtures::ico_bytes(6, 4);  // 32 bits, colour and mask rows
  const auto end = static_cast<std::uint32_t>(plain.size());
  // The byte length of the entry's image: the file less the 6-byte directory header and one
  // 16-byte entry.
  const std::uint32_t image = end - kIcoInner;
  const std::string png = fixtures::png_bytes(3, 2);
  const struct {
    const char* name;
    std::vector<std::pair<std::size_t, std::uint32_t>> fields;
    // The entry takes 40 header bytes, 4 rows of 24 colour bytes and 4 mask rows of 4 bytes, 152
    // in all. The bitmap header's height counts colour and mask rows together, so 8 means 4 rows;
    // 10 means 5 and needs 40 + 120 + 20 = 180. At 8 bits, 10 colours need 40 + 40 + 32 + 16 = 128
    // and fit, 20 colours need 168 and do not. With no colour count given, all 256 are assumed,
    // 1024 bytes.
    bool possible;
  } cases[] = {
      {"as written", {}, true},
      {"no entries", {{kIcoCount, 0}}, false},
      {"more entries than the file holds", {{kIcoCount, 2}}, false},
      {"an entry past the end", {{kIcoEntrySize, image + 1}}, false},
      {"an entry of a gigabyte", {{kIcoEntrySize, 1u << 30}}, false},
      {"an entry inside the directory", {{kIcoEntryOffset, 6}}, false},
      {"an entry past the end by its offset", {{kIcoEntryOffset, end}}, false},
      {"a short header size", {{kIcoInner, 12}}, false},
      {"a header larger than the entry", {{kIcoInner, image + 1}}, false},
      {"no width", {{kIcoInner + 4, 0}}, false},
      {"a negative height", {{kIcoInner + 8, static_cast<std::uint32_t>(-8)}}, false},
      {"too many pixels", {{kIcoInner + 4, 30'000}, {kIcoInner + 8, 60'000}}, false},
      {"rows past the entry", {{kIcoInner + 8, 10}}, false},
      {"an odd bit count", {{kIcoInner + 14, 7}}, false},
      {"compressed", {{kIcoInner + 16, 1}}, false},
      {"an entry a byte short of its rows", {{kIcoEntrySize, image - 1}}, false},
      {"fewer bits than the rows hold", {{kIcoInner + 14, 4}}, true},
      {"a palette that fits", {{kIcoInner + 14, 8}, {kIcoInner + 32, 10}}, true},
      {"a palette past the entry", {{kIcoInner + 14, 8}, {kIcoInner + 32, 20}}, false},
      {"a full palette past the entry", {{kIcoInner + 14, 8}}, false},
  };
  for (const auto& c : cases) {
    std::string bytes = plain;
    // These writes are four bytes wide too: a count at 4 also clears the entry's own width and
    // height bytes, and a bit count clears the low half of the compression behind it.
    for (const auto& [at, value] : c.fields) put_le32(bytes, at, value);
    EXPECT_EQ(is_possible_ico(bytes_of(bytes)), c.possible) << c.name;
    if (!c.possible) {
      EXPECT_FALSE(decode_image(bytes_of(bytes))) << c.name;
    }
  }
  // An entry may hold a whole PNG in place of a bitmap. The entry's offset still points at 22, so
  // only its size has to be corrected.
  std::string with_png = plain.substr(0, kIcoInner) + png;
  put_le32(with_png, kIcoEntrySize, static_cast<std::uint32_t>(png.size()));
  EXPECT_TRUE(is_possible_ico(bytes_of(with_png)));
  std::string large_png = with_png;
  // Width and height lie 16 and 20 bytes into the PNG and are big-endian, unlike the fields of the
  // icon around it.
  put_be32(large_png, kIcoInner + 16, 30'000);
  put_be32(large_png, kIcoInner + 20, 30'000);
  EXPECT_FALSE(is_possible_ico(bytes_of(large_png)));
  // Five bytes cannot hold even the directory header, which takes six.
  EXPECT_FALSE(is_possible_ico(bytes_of(plain.substr(0, 5))));
}

// Codes of the given widths after a code size of 2 (clear 4, end 5), in one sub-block.
std::vector<unsigned char> lzw_data(const std::vector<std::pair<std::uint32_t, int>>& codes) {
  std::vector<unsigned char> packed;
  std::uint32_t pending = 0;
  int pending_bits = 0;
  for (const auto& [code, bits] : codes) {
    pending |= code << pending_bits;
    pending_bits += bits;
    while (pending_bits >= 8) {
      packed.push_back(static_cast<unsigned char>(pending));
      pending >>= 8;
      pending_bits -= 8;
    }
  }
  if (pending_bits > 0) packed.push_back(static_cast<unsigned char>(pending));
  std::vector<unsigned char> data = {2, static_cast<unsigned char>(packed.size())};
  data.insert(data.end(), packed.begin(), packed.end());
  data.push_back(0);
  return data;
}

TEST(GifLzwScanTest, CountsCodesAsTheDecoderReadsThem) {
  // The third code fills the table's eight entries, so the codes after it take four bits.
  auto grown = scan_gif_lzw_codes(lzw_data({{0, 3}, {1, 3}, {2, 3}, {8, 4}, {5, 4}}));
  ASSERT_TRUE(grown);
  EXPECT_EQ(grown->codes, 5u);
  EXPECT_TRUE(grown->reached_end_code);

  auto cleared = scan_gif_lzw_codes(lzw_data({{4, 3}, {0, 3}, {4, 3}, {4, 3}, {1, 3}, {5, 3}, {4, 3}}));
  ASSERT_TRUE(cleared);
  EXPECT_EQ(cleared->clear_codes, 3u);  // the one after the end code is not read
  EXPECT_EQ(cleared->codes, 6u);
  EXPECT_TRUE(cleared->reached_end_code);

  // Six of the eight bits are used and the two left are too few for another code. Running out like
  // this still gives counts, with no end code reported.
  auto cut = scan_gif_lzw_codes(lzw_data({{4, 3}, {4, 3}}));
  ASSERT_TRUE(cut);
  EXPECT_FALSE(cut->reached_end_code);

  EXPECT_FALSE(scan_gif_lzw_codes({}));
  // With a code size of 12 the first codes would be 13 bits wide, past the twelve that GIF allows.
  for (unsigned char size : {0, 12, 255}) {
    const std::vector<unsigned char> impossible = {size, 1, 0, 0};
    EXPECT_FALSE(scan_gif_lzw_codes(impossible)) << int{size};
  }
  // What an encoder writes is read to its end code exactly where the data ends, table clears
  // and twelve-bit codes included.
  const std::string noisy = fixtures::noisy_gif_bytes(300, 300);
  // Signature and screen descriptor (13), a global table of 256 colours at three bytes, and the
  // image descriptor (10). The scan must start at the code size byte, so a fixture that wrote any
  // other block before the data would break this offset.
  const std::size_t header = 13 + 256 * 3 + 10;
  auto scanned = scan_gif_lzw_codes(bytes_of(noisy).subspan(header));
  ASSERT_TRUE(scanned);
  EXPECT_TRUE(scanned->reached_end_code);
  EXPECT_GE(scanned->clear_codes, 2u);
  auto image = decode_image(bytes_of(noisy));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 300u);
}

// The smallest files that fuzzing found costing seconds of decode, or claiming memory their
// bytes cannot fill. Each is refused from its headers and a single pass over its bytes, before
// a codec library sees it; what the bound lets through still decodes.
TEST(ImageTest, FuzzFindingsAreRefusedBeforeTheCodecWorks) {
  // The size claimed is 2048 × 2048, which is within the pixel cap, so the cap alone would let it
  // through. What refuses it is the rows: they need 16,777,216 bytes and 16 are there.
  std::string bmp_70 = fixtures::bmp_bytes(1, 1).substr(0, 54) + std::string(16, '\x7F');
  put_le32(bmp_70, 2, 70);
  put_le32(bmp_70, kBmpWidth, 2048);
  put_le32(bmp_70, kBmpHeight, 2048);
  put_le32(bmp_70, kBmpBits, 32);
  ASSERT_EQ(bmp_70.size(), 70u);
  // The directory, one bitmap header and 24 more bytes: 22 + 40 + 24 = 86, while the entry claims
  // a gigabyte.
  std::string ico_86 = fixtures::ico_bytes(1, 1).substr(0, kIcoInner + 40) + std::string(24, '\0');
  put_le32(ico_86, kIcoEntrySize, 1u << 30);
  ASSERT_EQ(ico_86.size(), 86u);
  // One megabyte of clear codes at three bits each.
  constexpr std::size_t kMegabyteOfClearCodes = 8 * 1024 * 1024 / 3;
  const std::string clear_codes = fixtures::gif_of_clear_codes(kMegabyteOfClearCodes);
  const std::size_t at_limit = kGifClearCodesForAnyFrame;  // a 1 × 1 frame
  const struct {
    const char* name;
    std::string bytes;
    bool decodes;
  } cases[] = {
      {"gif of clear codes", clear_codes, false},
      {"gif of clear codes just over", fixtures::gif_of_clear_codes(at_limit + 1), false},
      {"gif of clear codes at the limit", fixtures::gif_of_clear_codes(at_limit), true},
      {"bmp of 70 bytes", bmp_70, false},
      {"ico of 86 bytes", ico_86, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_image(bytes_of(c.bytes)).has_value(), c.decodes) << c.name;
  }
  // The data begins at 35: 13 bytes of header, 4 colours at 3 bytes and a 10-byte image
  // descriptor.
  auto codes = scan_gif_lzw_codes(bytes_of(clear_codes).subspan(35));
  ASSERT_TRUE(codes);
  EXPECT_EQ(codes->clear_codes, kMegabyteOfClearCodes);
  EXPECT_FALSE(within_gif_clear_codes(codes->clear_codes, 1));
  // The allowance grows with the frame, so a large image that clears its table often is not
  // mistaken for a file of empty work.
  EXPECT_TRUE(within_gif_clear_codes(2048 * 2048 / kGifPixelsPerClearCode, 2048 * 2048));
  EXPECT_FALSE(is_possible_bmp(bytes_of(bmp_70)));
  EXPECT_FALSE(is_possible_ico(bytes_of(ico_86)));
}

TEST(PreviewFilesTest, WritesAPngPreviewOnlyForImages) {
  testing_support::TempDir temp;
  auto preview = write_emoji_preview_png(temp.path(), "k", bytes_of(fixtures::jpeg_bytes(5, 4)));
  ASSERT_TRUE(preview);
  // The outer result tells whether the call worked, the inner one whether a preview was made, so
  // both have to be tested before the path is read.
  ASSERT_TRUE(*preview);
  EXPECT_EQ(**preview, temp.path() / "k.preview.png");
  auto file = read_whole_file(**preview);
  ASSERT_TRUE(file);
  auto stored = decode_image(bytes_of(*file));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->width, 5u);
  EXPECT_EQ(stored->height, 4u);

  for (const auto& [key, bytes] :
       {std::pair<std::string, std::string>{"b", fixtures::bmp_bytes(5, 4)},
        {"i", fixtures::ico_bytes(5, 4)}}) {
    auto made = write_emoji_preview_png(temp.path(), key, bytes_of(bytes));
    ASSERT_TRUE(made && *made) << key;
    auto png = read_whole_file(**made);
    ASSERT_TRUE(png) << key;
    // Decoding alone would not prove a conversion, since decode_image also reads BMP and ICO; the
    // signature does.
    ASSERT_TRUE(png->starts_with("\x89PNG")) << key;
    auto decoded = decode_image(bytes_of(*png));
    ASSERT_TRUE(decoded) << key;
    EXPECT_EQ(decoded->width, 5u) << key;
    EXPECT_EQ(decoded->height, 4u) << key;
    // BMP and ICO keep blue first in the file, so this also catches channels left in that order.
    EXPECT_EQ(decoded->pixels[0], 0xFF) << key;  // red
    EXPECT_EQ(decoded->pixels[2], 0x00) << key;
  }

  auto none = write_emoji_preview_png(temp.path(), "svg", bytes_of("<svg/>"));
  // Bytes that are no image count as success with no preview, not as an error.
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
}

TEST(PreviewFilesTest, ResolveUsesAnExistingPreviewOrReportsAMissingAsset) {
  testing_support::TempDir temp;
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // lookup. The asset k.png is never created, which shows that an existing preview is enough by
  // itself.
  std::ofstream(temp.path() / "k.preview.jpg") << "not checked";
  auto existing = resolve_emoji_preview(temp.path(), "k", temp.path() / "k.png");
  ASSERT_TRUE(existing);
  EXPECT_EQ(**existing, temp.path() / "k.preview.jpg");

  auto missing = resolve_emoji_preview(temp.path(), "gone", temp.path() / "gone.png");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message.starts_with("read emoji cache file for preview failed: "));
}

TEST(PreviewFilesTest, AFileThatGaveNoPreviewIsNotDecodedAgainUntilItChanges) {
  testing_support::TempDir temp;
  const std::filesystem::path asset = temp.path() / "k.gif";
  const std::string refused = fixtures::gif_of_clear_codes(kGifClearCodesForAnyFrame + 1);
  // Bytes after the end of the file are never read: the two files are of one size.
  std::string image = fixtures::gif_of_clear_codes(kGifClearCodesForAnyFrame);
  // Padding brings the good file to the size of the refused one, so that size cannot tell them
  // apart and only the modification time can.
  image.resize(refused.size(), ';');
  std::ofstream(asset, std::ios::binary) << refused;
  auto first = resolve_emoji_preview(temp.path(), "k", asset);
  ASSERT_TRUE(first);
  EXPECT_FALSE(*first);

  // Same size and time: the file is taken as the one that failed, and not read.
  const auto modified = std::filesystem::last_write_time(asset);
  // The file now holds an image that would decode. Rewriting it changes its time, so the old time
  // has to be put back afterwards; an empty answer then shows that the earlier failure was
  // remembered.
  std::ofstream(asset, std::ios::binary) << image;
  std::filesystem::last_write_time(asset, modified);
  auto again = resolve_emoji_preview(temp.path(), "k", asset);
  ASSERT_TRUE(again);
  EXPECT_FALSE(*again);

  // Sets a time that surely differs, where the clock of a quick rewrite might not on a file system
  // with coarse timestamps. The content is the same as in the step before, so the time alone
  // brings the new decode.
  std::filesystem::last_write_time(asset, modified + std::chrono::seconds(1));
  auto changed = resolve_emoji_preview(temp.path(), "k", asset);
  ASSERT_TRUE(changed);
  ASSERT_TRUE(*changed);
  EXPECT_EQ(**changed, temp.path() / "k.preview.png");
}

}  // namespace
}  // namespace velm::emoji_cache
