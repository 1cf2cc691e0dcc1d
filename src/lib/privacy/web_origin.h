#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velm::privacy {

// "scheme://host[:port]" of an absolute address, as the URL Standard parses it: scheme and the
// host of the special schemes in lower case, user info dropped, the scheme's default port left
// out. Nothing for an address without a host (about:blank) or one that does not parse.
std::optional<std::string> web_origin(std::string_view address);

}  // namespace velm::privacy
