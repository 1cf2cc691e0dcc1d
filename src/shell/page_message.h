#pragma once

#include <string>
#include <string_view>

#include "shell/json.h"
#include "shell/responder.h"

namespace velm::shell {

// The JSON text of an event as the page bridge receives it:
// {"kind":"event","event":…,"id":…,"payload":…,"source":…}.
std::string event_message(std::string_view event, std::uint64_t listener_id, const Json& payload,
                          std::string_view source);

// The JSON value that answers one invoke: {"ok":true,"value":…} or {"ok":false,"error":"…"}.
Json answer_message(const InvokeOutcome& outcome);

// A JavaScript string literal holding the text: JSON-escaped, with U+2028 and U+2029 escaped
// too, so it can stand inside a script as data.
std::string script_string_literal(std::string_view text);

}  // namespace velm::shell
