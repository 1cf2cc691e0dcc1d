/*
 * Turns a posted text into a command name and payload text through checks in rising order of cost:
 * the size, a raw prefix compare with the token, and only then the JSON parser. The payload is
 * returned as text, not parsed.
 */
#include "shell/invoke_envelope.h"

#include "shell/payload.h"

namespace velm::shell {
namespace {

// The same time whatever the first differing byte, so the answer tells nothing of the token.
bool same_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return difference == 0;
}

}  // namespace

Result<InvokeEnvelope> read_invoke_envelope(std::string_view message, std::string_view token) {
  if (message.size() > kMaxInvokeMessageBytes) return fail("invoke message too large");
  // Compared as raw bytes, so extra spaces or another member order are refused even where the JSON
  // would be equal.
  const std::string opening = "{\"token\":\"" + std::string(token) + "\",";
  if (token.empty() || !same_text(message.substr(0, opening.size()), opening)) {
    return fail("invoke message refused");
  }
  auto parsed = parse_json_payload(message);
  if (!parsed) return fail("invalid invoke message");
  const Json& envelope = parsed->value;
  if (!envelope.is_object() || !envelope.contains("cmd") || !envelope["cmd"].is_string() ||
      !parsed->duplicate_members.empty()) {
    return fail("invalid invoke message");
  }
  // A missing or non-string payload counts as an empty object, not as an error.
  InvokeEnvelope read{envelope["cmd"].get<std::string>(), "{}"};
  if (envelope.contains("payload") && envelope["payload"].is_string()) {
    read.payload_text = envelope["payload"].get<std::string>();
  }
  return read;
}

}  // namespace velm::shell
