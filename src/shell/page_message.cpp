/*
 * Turns events, invoke outcomes and plain text into forms a page can take in. The functions are
 * independent and keep no state.
 */
#include "shell/page_message.h"

namespace velm::shell {

std::string event_message(std::string_view event, std::uint64_t listener_id, const Json& payload,
                          std::string_view source) {
  Json message = {{"kind", "event"},
                  {"event", std::string(event)},
                  {"id", listener_id},
                  {"payload", payload},
                  {"source", std::string(source)}};
  // The replace handler puts U+FFFD in place of invalid UTF-8, on which dump would throw by
  // default.
  return message.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json answer_message(const InvokeOutcome& outcome) {
  if (const auto* resolved = std::get_if<Resolved>(&outcome)) {
    return Json{{"ok", true}, {"value", resolved->value}};
  }
  // std::get throws if the outcome is not Rejected, so a further alternative would need its own
  // branch.
  return Json{{"ok", false}, {"error", std::get<Rejected>(outcome).message}};
}

std::string script_string_literal(std::string_view text) {
  std::string literal =
      Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
  std::string out;
  out.reserve(literal.size());
  // The closing quote follows the text, so a separator at its very end still has `i + 2` in range.
  for (std::size_t i = 0; i < literal.size(); ++i) {
    // U+2028 and U+2029 are E2 80 A8 / E2 80 A9 in UTF-8.
    if (static_cast<unsigned char>(literal[i]) == 0xE2 && i + 2 < literal.size() &&
        static_cast<unsigned char>(literal[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(literal[i + 2]) == 0xA8 ||
         static_cast<unsigned char>(literal[i + 2]) == 0xA9)) {
      out += static_cast<unsigned char>(literal[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i += 2;
      continue;
    }
    if (literal[i] == '<') {
      out += "\\u003c";  // keeps "</script>" inert wherever the literal lands
      continue;
    }
    out += literal[i];
  }
  return out;
}

}  // namespace velm::shell
