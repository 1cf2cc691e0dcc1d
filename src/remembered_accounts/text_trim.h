#pragma once

#include <string_view>

namespace velm::remembered_accounts {

// The text without the characters of the Unicode White_Space property at either end. Bytes that
// are not well-formed UTF-8 count as text, never as white space.
std::string_view trim_white_space(std::string_view text);

}  // namespace velm::remembered_accounts
