#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/json.h"
#include "shell/result.h"

namespace velm::shell {

// The arguments of one invocation as the page sent them.
struct JsonPayload {
  Json value;
  // JSON pointers ("/record/account") of object members that the text gave twice; the parsed
  // value keeps the last one, readers that must refuse duplicates look here.
  std::set<std::string> duplicate_members;
};

using BytesPayload = std::vector<std::uint8_t>;

using Payload = std::variant<JsonPayload, BytesPayload>;

// Parses the JSON text of an invocation's arguments, recording duplicated members.
Result<JsonPayload> parse_json_payload(std::string_view text);

inline Payload json_payload(Json value) { return JsonPayload{std::move(value), {}}; }

}  // namespace velm::shell
