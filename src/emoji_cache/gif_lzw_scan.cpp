#include "emoji_cache/gif_lzw_scan.h"

namespace velm::emoji_cache {
namespace {

constexpr int kMaxCodeBits = 12;
constexpr std::uint32_t kTableSize = 1u << kMaxCodeBits;

// The frame's data sub-blocks joined, read a byte at a time up to the terminating empty block.
class SubBlockBytes {
 public:
  explicit SubBlockBytes(std::span<const unsigned char> blocks) : blocks_(blocks) {}

  std::optional<unsigned char> next() {
    while (left_in_block_ == 0) {
      if (at_ >= blocks_.size() || blocks_[at_] == 0) return std::nullopt;
      left_in_block_ = blocks_[at_++];
    }
    if (at_ >= blocks_.size()) return std::nullopt;
    --left_in_block_;
    return blocks_[at_++];
  }

 private:
  std::span<const unsigned char> blocks_;
  std::size_t at_ = 0;
  std::size_t left_in_block_ = 0;
};

}  // namespace

std::optional<GifLzwCodes> scan_gif_lzw_codes(std::span<const unsigned char> data) {
  if (data.empty()) return std::nullopt;
  const int min_bits = data[0];
  if (min_bits < 1 || min_bits >= kMaxCodeBits) return std::nullopt;
  const std::uint32_t clear_code = 1u << min_bits;
  const std::uint32_t end_code = clear_code + 1;

  // `next_code` counts every code read since the last clear, the first one too, so the width
  // grows after the code that fills the current width's last entry, as giflib does.
  int bits = min_bits + 1;
  std::uint32_t next_code = end_code + 1;
  SubBlockBytes bytes(data.subspan(1));
  std::uint32_t pending = 0;
  int pending_bits = 0;
  GifLzwCodes counts;
  for (;;) {
    while (pending_bits < bits) {
      std::optional<unsigned char> byte = bytes.next();
      if (!byte) return counts;
      pending |= static_cast<std::uint32_t>(*byte) << pending_bits;
      pending_bits += 8;
    }
    const std::uint32_t code = pending & ((1u << bits) - 1);
    pending >>= bits;
    pending_bits -= bits;
    ++counts.codes;
    if (code == end_code) {
      counts.reached_end_code = true;
      return counts;
    }
    if (code == clear_code) {
      ++counts.clear_codes;
      bits = min_bits + 1;
      next_code = end_code + 1;
      continue;
    }
    if (next_code < kTableSize + 1 && ++next_code > (1u << bits) && bits < kMaxCodeBits) ++bits;
  }
}

bool within_gif_clear_codes(std::uint64_t clear_codes, std::uint64_t frame_pixels) {
  return clear_codes <= frame_pixels / kGifPixelsPerClearCode + kGifClearCodesForAnyFrame;
}

}  // namespace velm::emoji_cache
