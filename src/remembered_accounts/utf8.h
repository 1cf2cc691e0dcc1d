#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace velm::remembered_accounts {

// The code point whose encoding is exactly `bytes`, when it is well formed (no overlong forms,
// no surrogates, nothing above U+10FFFF).
std::optional<char32_t> decode_utf8_sequence(std::string_view bytes);
// The length of the sequence a lead byte starts; 1 for a byte that starts none.
std::size_t utf8_sequence_length(unsigned char lead);
bool is_valid_utf8(std::string_view text);

}  // namespace velm::remembered_accounts
