/*
 * Walks UTF-8 one step at a time and builds trimming, splitting, repair and validation on that one
 * walk. Each visitor gets an offset and a step, and a step without a code point marks ill-formed
 * bytes, which trimming and splitting treat as ordinary text. Trimmed text and split pieces are
 * views into the caller's bytes, which must outlive them.
 */
#include "emoji_cache/unicode_text.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace velm::text {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// One well-formed UTF-8 sequence at `at`, or the length of its maximal ill-formed subpart.
struct Step {
  std::optional<char32_t> code_point;
  std::size_t length;
};

// Needs at < bytes.size(). The returned length is at least 1, also on failure, which is what keeps
// the walk moving forward.
Step decode_at(std::string_view bytes, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  std::uint8_t lead = byte(at);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t value = 0;
  // The second byte's range shuts out overlong forms (E0, F0), surrogates (ED) and values above
  // U+10FFFF (F4); later bytes use the full 80 to BF.
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {std::nullopt, 1};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (at + i >= bytes.size()) return {std::nullopt, i};
    std::uint8_t next = byte(at + i);
    // The offending byte is not consumed, since it may start the next sequence: E4 41 gives length
    // 1 and then A.
    if (next < low || next > high) return {std::nullopt, i};
    low = 0x80;
    high = 0xBF;
    value = (value << 6) | (next & 0x3F);
  }
  return {value, length};
}

// Walks code points; ill-formed bytes are reported as no code point.
template <class Visit>
void for_each_code_point(std::string_view bytes, Visit visit) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    Step step = decode_at(bytes, at);
    visit(at, step);
    at += step.length;
  }
}

bool is_space_at(const Step& step) {
  return step.code_point.has_value() && is_white_space(*step.code_point);
}

}  // namespace

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim(std::string_view utf8) {
  std::size_t begin = utf8.size();
  std::size_t end = 0;
  for_each_code_point(utf8, [&](std::size_t at, const Step& step) {
    if (is_space_at(step)) return;
    if (begin == utf8.size()) begin = at;
    end = at + step.length;
  });
  // Only white space or empty input leaves end at 0, so nothing remains.
  if (begin >= end) return utf8.substr(0, 0);
  return utf8.substr(begin, end - begin);
}

bool is_blank(std::string_view utf8) { return trim(utf8).empty(); }

std::vector<std::string_view> split_on_white_space(std::string_view utf8) {
  std::vector<std::string_view> pieces;
  std::optional<std::size_t> start;
  for_each_code_point(utf8, [&](std::size_t at, const Step& step) {
    if (is_space_at(step)) {
      // A run of spaces pushes one piece, because start is empty after its first space.
      if (start) pieces.push_back(utf8.substr(*start, at - *start));
      start.reset();
    } else if (!start) {
      start = at;
    }
  });
  // Text that ends without white space still has an open piece.
  if (start) pieces.push_back(utf8.substr(*start));
  return pieces;
}

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for_each_code_point(bytes, [&](std::size_t at, const Step& step) {
    if (step.code_point) {
      out.append(bytes.substr(at, step.length));
    } else {
      out.append(kReplacement);
    }
  });
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  bool valid = true;
  for_each_code_point(bytes, [&](std::size_t, const Step& step) {
    if (!step.code_point) valid = false;
  });
  return valid;
}

}  // namespace velm::text
