#pragma once

#include <string>
#include <string_view>

namespace velm::log {

// Outside text as a log line may show it: printable ASCII stays, every other byte (controls,
// DEL, space, UTF-8 such as a right-to-left override) and '%' itself become %XX, so no text
// can reorder, break or forge a line.
std::string printable_ascii(std::string_view text);

}  // namespace velm::log
