#pragma once

#include <string_view>

namespace velm::emoji_cache {

// The standard reason phrase of an HTTP status code ("Not Found"), or "<unknown status code>".
std::string_view http_reason_phrase(long status);

}  // namespace velm::emoji_cache
