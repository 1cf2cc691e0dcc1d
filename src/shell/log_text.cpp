/*
 * Escapes text byte by byte for log lines: a space becomes %20 and "é" in UTF-8 becomes %C3%A9.
 */
#include "shell/log_text.h"

#include <fmt/format.h>

namespace velm::log {

std::string printable_ascii(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte > 0x20 && byte < 0x7F && byte != '%') {
      shown += c;
    } else {
      shown += fmt::format("%{:02X}", byte);
    }
  }
  return shown;
}

}  // namespace velm::log
