#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/invocation.h"
#include "shell/json.h"
#include "shell/result.h"

namespace velm {

// Reads one command's arguments by key, in the order the command reads them. Every failure is
// already the rejection text: "invalid args `{key}` for command `{name}`: {cause}".
class ArgReader {
 public:
  explicit ArgReader(const shell::Invocation& call) : call_(call) {}

  Result<std::string> text(std::string_view key) const;
  Result<bool> yes_no(std::string_view key) const;
  Result<std::int64_t> integer(std::string_view key) const;
  Result<std::optional<std::string>> optional_text(std::string_view key) const;
  Result<std::optional<bool>> optional_yes_no(std::string_view key) const;

  // For record readers: the member (nothing when the key is absent), or the bytes-payload
  // failure.
  Result<const Json*> raw(std::string_view key) const;
  // Whether the payload text gave the member at this JSON pointer twice.
  bool duplicated(std::string_view pointer) const;
  // Wraps a reader's cause in the frame of the rejection text.
  Error invalid(std::string_view key, std::string_view cause) const;

  const std::string& command() const { return call_.command; }

 private:
  Result<const Json*> required(std::string_view key) const;

  const shell::Invocation& call_;
};

// The JSON reader's description of a value, in the words of a type mismatch:
// `string "x"`, `integer `5``, `floating point `2.5``, `boolean `true``, `null`, `map`,
// `sequence`.
std::string describe_json_value(const Json& value);
std::string invalid_type(const Json& found, std::string_view expected);

}  // namespace velm
