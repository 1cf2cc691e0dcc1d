#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velm::text {

// White space here is the Unicode White_Space property (U+0085, U+00A0, U+3000 and the rest
// included), not the ASCII set of <cctype>.
bool is_white_space(char32_t code_point);

// Removes leading and trailing white space. Bytes that are not valid UTF-8 are kept as they are.
std::string_view trim(std::string_view utf8);
bool is_blank(std::string_view utf8);

// The pieces between runs of white space, empty pieces dropped.
std::vector<std::string_view> split_on_white_space(std::string_view utf8);

// Valid UTF-8 with every ill-formed sequence (a character cut at the end included) replaced
// by U+FFFD, one replacement per maximal ill-formed subpart.
std::string to_valid_utf8(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

}  // namespace velm::text
