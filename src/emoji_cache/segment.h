#pragma once

#include <string>
#include <string_view>

namespace velm::emoji_cache {

// A directory or file-name segment made from an id the page passed: trimmed, every character
// outside [A-Za-z0-9._-] replaced by "_", outer "_" then outer "." removed; the fall-back when
// nothing is left. Never holds a separator and never starts or ends with ".".
std::string sanitize_cache_segment(std::string_view value, std::string_view fallback);

inline constexpr std::string_view kDefaultPackSegment = "__default__";
inline constexpr std::string_view kDefaultAssetKey = "asset";

}  // namespace velm::emoji_cache
