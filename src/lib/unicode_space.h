#pragma once

#include <string_view>

namespace velm {

// Whether the code point has the Unicode White_Space property.
bool is_unicode_space(char32_t code_point);

// The text without White_Space characters at either end. Bytes that are not valid UTF-8 are
// kept as they are.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace velm
