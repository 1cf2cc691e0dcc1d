#pragma once

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace velm {

// `text` with its letters in lower case, as host names, schemes and proxy rules compare.
inline std::string lower_case(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace velm
