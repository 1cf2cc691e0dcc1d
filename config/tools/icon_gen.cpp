// Paints the product logo (a white "V" on a blue rounded square, on a light background) as raw
// 8-bit RGBA pixels, and as PNG files for the tray and the pages.
//
//   velm_icon_gen raw <size> <output.rgba>
//   velm_icon_gen png <size> <output.png>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <png.h>

namespace {

// Colour channels and alpha run from 0 to 1, and colour is not premultiplied by alpha.
struct Rgba {
  double r, g, b, a;
};

// Projects the point onto the line through a and b, then clamps t so that points beyond an end
// measure to that end. From (0.30, 0.32) to (0.50, 0.70), the point (0.50, 0.80) gives t of about
// 1.21, clamped to 1, so the distance is 0.10. The ends must differ, since t divides by the
// squared length.
double distance_to_segment(double px, double py, double ax, double ay, double bx, double by) {
  double dx = bx - ax, dy = by - ay;
  double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// Signed distance to a rounded square centred at 0.5, half side h, corner radius r.
double rounded_square(double x, double y, double h, double r) {
  // Measured from an inner square of half side h - r: with h 0.42 and r 0.12, the point (0.95,
  // 0.5) has qx 0.15 and qy -0.30, so the result is 0.15 - 0.12 = 0.03, just outside.
  double qx = std::abs(x - 0.5) - (h - r), qy = std::abs(y - 0.5) - (h - r);
  return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - r;
}

Rgba over(Rgba top, Rgba bottom) {
  double a = top.a + bottom.a * (1 - top.a);
  // Two fully transparent layers have no colour to weigh, and mix would divide by zero.
  if (a <= 0) return {0, 0, 0, 0};
  auto mix = [&](double t, double b) { return (t * top.a + b * bottom.a * (1 - top.a)) / a; };
  return {mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b), a};
}

std::vector<std::uint8_t> paint(int size, bool opaque_background) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size) * size * 4);
  const double pixel = 1.0 / size;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // Samples at pixel centres, so the result lies evenly in the unit square: at size 4 the
      // first centre is 0.125.
      double u = (x + 0.5) * pixel, v = (y + 0.5) * pixel;
      Rgba color = opaque_background ? Rgba{0.957, 0.969, 0.984, 1} : Rgba{0, 0, 0, 0};
      double square = rounded_square(u, v, 0.42, 0.12);
      // The edge fades over one pixel: cover is 1 half a pixel inside, 0.5 on the edge and 0 half
      // a pixel outside.
      double cover = std::clamp(0.5 - square / pixel, 0.0, 1.0);
      Rgba blue{0.23 + 0.12 * v, 0.42 - 0.10 * v, 0.96, cover};
      color = over(blue, color);
      // The nearer of the two strokes counts, which joins them at (0.50, 0.70) without painting
      // the overlap twice.
      double stroke = std::min(distance_to_segment(u, v, 0.30, 0.32, 0.50, 0.70),
                               distance_to_segment(u, v, 0.50, 0.70, 0.70, 0.32));
      // 0.055 is half the stroke width, so at size 64 a stroke is about 7 pixels wide.
      double mark = std::clamp(0.5 - (stroke - 0.055) / pixel, 0.0, 1.0);
      color = over(Rgba{1, 1, 1, mark}, color);
      std::size_t at = (static_cast<std::size_t>(y) * size + x) * 4;
      pixels[at + 0] = static_cast<std::uint8_t>(std::lround(color.r * 255));
      pixels[at + 1] = static_cast<std::uint8_t>(std::lround(color.g * 255));
      pixels[at + 2] = static_cast<std::uint8_t>(std::lround(color.b * 255));
      pixels[at + 3] = static_cast<std::uint8_t>(std::lround(color.a * 255));
    }
  }
  return pixels;
}

bool write_png(const char* path, int size, const std::vector<std::uint8_t>& pixels) {
  FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here with a non-zero value, so this branch cleans up
  // for every call below it.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < size; ++y) {
    png_write_row(png, pixels.data() + static_cast<std::size_t>(y) * size * 4);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Buffered bytes may reach the disk only now, so a failed close counts as a failed write.
  return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: velm_icon_gen raw|png <size> <output>\n";
    return 2;
  }
  std::string kind = argv[1];
  int size = std::stoi(argv[2]);
  if (kind == "raw") {
    auto pixels = paint(size, true);
    std::ofstream(argv[3], std::ios::binary)
        .write(reinterpret_cast<const char*>(pixels.data()),
               static_cast<std::streamsize>(pixels.size()));
    return 0;
  }
  if (kind == "png") return write_png(argv[3], size, paint(size, false)) ? 0 : 1;
  std::cerr << "velm_icon_gen: unknown kind " << kind << "\n";
  return 2;
}
