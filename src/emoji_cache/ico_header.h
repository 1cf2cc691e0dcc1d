#pragma once

#include <span>

namespace velm::emoji_cache {

// Whether an icon file's directory and the headers of its images describe what its bytes can
// hold: at least one entry, every entry's image inside the file after the directory, and each
// image a PNG or an uncompressed bitmap within the preview bound whose palette, colour and mask
// rows fit in the entry. The loader takes memory for what an entry claims before it reads it,
// so impossible files are refused before it sees them.
bool is_possible_ico(std::span<const unsigned char> bytes);

}  // namespace velm::emoji_cache
