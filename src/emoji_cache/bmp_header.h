#pragma once

#include <span>

namespace velm::emoji_cache {

// Whether a BMP file's headers describe an image its bytes can hold: a known header size, a
// pixel size within the preview bound, a known bit count, and a colour table that lies between
// the headers and the pixel data. The loader takes memory for what the headers claim before
// it checks them against the data, so impossible files are refused before it sees them.
bool is_possible_bmp(std::span<const unsigned char> bytes);

}  // namespace velm::emoji_cache
