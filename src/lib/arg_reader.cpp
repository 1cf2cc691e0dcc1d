/*
 * Looks up command arguments in the JSON payload and turns a wrong or absent one into rejection
 * text. The typed readers share one path: raw finds the member, required turns its null pointer
 * into a missing-key error, and the reader then checks the type and copies the value out. The
 * optional readers skip required and answer an empty optional instead. The reader holds a
 * reference to the invocation, which must outlive it.
 */
#include "lib/arg_reader.h"

#include <limits>

namespace velm {

std::string describe_json_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return fmt::format("boolean `{}`", value.get<bool>());
    case Json::value_t::string:
      return fmt::format("string {}", value.dump());
    case Json::value_t::number_integer:
      return fmt::format("integer `{}`", value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
      return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case Json::value_t::number_float:
      // dump() writes a whole float with its fraction, 5.0 rather than 5, so the text cannot pass
      // for an integer.
      return fmt::format("floating point `{}`", value.dump());
    case Json::value_t::object:
      return "map";
    case Json::value_t::array:
      return "sequence";
    default:
      return "unexpected value";
  }
}

std::string invalid_type(const Json& found, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe_json_value(found), expected);
}

Error ArgReader::invalid(std::string_view key, std::string_view cause) const {
  return Error{fmt::format("invalid args `{}` for command `{}`: {}", key, call_.command, cause)};
}

Result<const Json*> ArgReader::raw(std::string_view key) const {
  if (std::holds_alternative<shell::BytesPayload>(call_.payload)) {
    return std::unexpected(invalid(
        key, fmt::format("command {} expected a value for key {} but the IPC call used a bytes "
                         "payload",
                         call_.command, key)));
  }
  const Json& value = std::get<shell::JsonPayload>(call_.payload).value;
  // A payload that is no object has no keys, so each key counts as absent.
  if (!value.is_object()) return nullptr;
  auto found = value.find(key);
  // The pointer leads into the invocation's payload and stays good only as long as that does.
  return found == value.end() ? nullptr : &*found;
}

// The parsed object keeps one value per name, so repeats are known only from the recorded
// pointers, such as /record/name.
bool ArgReader::duplicated(std::string_view pointer) const {
  const auto* json = std::get_if<shell::JsonPayload>(&call_.payload);
  return json != nullptr && json->duplicate_members.contains(std::string(pointer));
}

Result<const Json*> ArgReader::required(std::string_view key) const {
  auto value = raw(key);
  if (!value) return value;
  // Only an absent key fails here; an explicit JSON null passes and is refused by the typed reader
  // as a type mismatch.
  if (*value == nullptr) {
    return std::unexpected(
        invalid(key, fmt::format("command {} missing required key {}", call_.command, key)));
  }
  return value;
}

Result<std::string> ArgReader::text(std::string_view key) const {
  auto value = required(key);
  if (!value) return std::unexpected(value.error());
  if (!(*value)->is_string())
    return std::unexpected(invalid(key, invalid_type(**value, "a string")));
  return (*value)->get<std::string>();
}

Result<bool> ArgReader::yes_no(std::string_view key) const {
  auto value = required(key);
  if (!value) return std::unexpected(value.error());
  if (!(*value)->is_boolean())
    return std::unexpected(invalid(key, invalid_type(**value, "a boolean")));
  return (*value)->get<bool>();
}

Result<std::int64_t> ArgReader::integer(std::string_view key) const {
  auto value = required(key);
  if (!value) return std::unexpected(value.error());
  const Json& number = **value;
  // is_number_integer() is also true for unsigned values, so this test has to come first.
  // 9223372036854775807 is accepted and 9223372036854775808 is refused, where a plain cast would
  // turn negative.
  if (number.is_number_unsigned()) {
    auto unsigned_value = number.get<std::uint64_t>();
    if (unsigned_value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::unexpected(
          invalid(key, fmt::format("invalid value: integer `{}`, expected i64", unsigned_value)));
    }
    return static_cast<std::int64_t>(unsigned_value);
  }
  // Floats do not get through, not even 5.0.
  if (number.is_number_integer()) return number.get<std::int64_t>();
  return std::unexpected(invalid(key, invalid_type(number, "i64")));
}

Result<std::optional<std::string>> ArgReader::optional_text(std::string_view key) const {
  auto value = raw(key);
  if (!value) return std::unexpected(value.error());
  // An absent key and an explicit null both mean no value.
  if (*value == nullptr || (*value)->is_null()) return std::optional<std::string>{};
  if (!(*value)->is_string())
    return std::unexpected(invalid(key, invalid_type(**value, "a string")));
  return std::optional<std::string>{(*value)->get<std::string>()};
}

Result<std::optional<bool>> ArgReader::optional_yes_no(std::string_view key) const {
  auto value = raw(key);
  if (!value) return std::unexpected(value.error());
  if (*value == nullptr || (*value)->is_null()) return std::optional<bool>{};
  if (!(*value)->is_boolean())
    return std::unexpected(invalid(key, invalid_type(**value, "a boolean")));
  return std::optional<bool>{(*value)->get<bool>()};
}

}  // namespace velm
