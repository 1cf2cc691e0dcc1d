#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velm::emoji_cache {

// After the last "." of the text before the first "?", lower-cased; 2 to 8 ASCII letters or
// digits, else none. The whole address takes part ("#top" makes it invalid).
std::optional<std::string> extension_from_url(std::string_view url);
// Exact image types only: a parameter such as a charset gives none.
std::optional<std::string> extension_from_content_type(std::string_view content_type);
std::optional<std::string> extension_from_asset_type(std::string_view asset_type);

// From the address, else the content type, else the asset type, else "img".
std::string choose_asset_extension(std::string_view url, std::string_view content_type,
                                   std::string_view asset_type);

}  // namespace velm::emoji_cache
