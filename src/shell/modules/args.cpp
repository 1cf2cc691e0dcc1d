/*
 * Gives module operations typed access to a call's arguments and one way to answer it. The readers
 * go through member, which gives null alike for a payload that is not JSON, one that is not an
 * object and a missing key. Required readers turn that into an error naming the key and the
 * command; optional ones turn it into a fallback or an empty value.
 */
#include "shell/modules/args.h"

#include "shell/app.h"

namespace velm::shell::modules {
namespace {

std::unexpected<Error> invalid(const Invocation& call, std::string_view key,
                               std::string_view expected) {
  return fail("invalid args `{}` for command `{}`: expected {}", key, call.command, expected);
}

}  // namespace

// The pointer leads into the call's own payload, so it must not outlive the call. A member that is
// present but JSON null gives a valid pointer to a null value, which callers test for separately.
const Json* member(const Invocation& call, std::string_view key) {
  const auto* json = std::get_if<JsonPayload>(&call.payload);
  if (json == nullptr || !json->value.is_object()) return nullptr;
  auto found = json->value.find(key);
  return found == json->value.end() ? nullptr : &*found;
}

Result<std::string> text_arg(const Invocation& call, std::string_view key) {
  const Json* value = member(call, key);
  if (value == nullptr || !value->is_string()) return invalid(call, key, "a string");
  return value->get<std::string>();
}

Result<std::int64_t> integer_arg(const Invocation& call, std::string_view key) {
  const Json* value = member(call, key);
  // The JSON library keeps large positive integers as unsigned, and reading 9223372036854775808 as
  // signed would turn it negative, so it is refused. A float such as 5.0 is refused too.
  if (value == nullptr || !value->is_number_integer() ||
      (value->is_number_unsigned() && value->get<std::uint64_t>() > INT64_MAX)) {
    return invalid(call, key, "an integer");
  }
  return value->get<std::int64_t>();
}

Result<double> number_arg(const Invocation& call, std::string_view key) {
  const Json* value = member(call, key);
  // Integers pass as well: 3 is read as 3.0.
  if (value == nullptr || !value->is_number()) return invalid(call, key, "a number");
  return value->get<double>();
}

Result<bool> bool_arg(const Invocation& call, std::string_view key) {
  const Json* value = member(call, key);
  if (value == nullptr || !value->is_boolean()) return invalid(call, key, "a boolean");
  return value->get<bool>();
}

std::optional<std::string> optional_text_arg(const Invocation& call, std::string_view key) {
  const Json* value = member(call, key);
  // A value of another type reads as absent here, while the optional boolean and number readers
  // report it as an error.
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

Result<bool> optional_bool_arg(const Invocation& call, std::string_view key, bool fallback) {
  const Json* value = member(call, key);
  if (value == nullptr || value->is_null()) return fallback;
  if (!value->is_boolean()) return invalid(call, key, "a boolean");
  return value->get<bool>();
}

Result<std::optional<double>> optional_number_arg(const Invocation& call, std::string_view key) {
  const Json* value = member(call, key);
  if (value == nullptr || value->is_null()) return std::optional<double>{};
  if (!value->is_number()) return invalid(call, key, "a number");
  return std::optional<double>{value->get<double>()};
}

Result<std::shared_ptr<Window>> target_window(const Invocation& call, App& app) {
  const Json* label = member(call, "label");
  if (label != nullptr && !label->is_null() && !label->is_string()) {
    return invalid(call, "label", "a string");
  }
  std::string wanted =
      label != nullptr && label->is_string() ? label->get<std::string>() : call.window_label;
  // The calling window is looked up by its label too, so even a call without "label" fails if that
  // window is not found.
  auto window = app.get_window(wanted);
  if (!window) return fail("window `{}` not found", wanted);
  return window;
}

void answer(const Invocation& call, const Result<Json>& result) {
  if (result) {
    call.responder.resolve(*result);
  } else {
    call.responder.reject(result.error().message);
  }
}

void answer(const Invocation& call, const Status& status) {
  if (status) {
    // Success without a value is still answered, with null.
    call.responder.resolve(nullptr);
  } else {
    call.responder.reject(status.error().message);
  }
}

}  // namespace velm::shell::modules
