#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/invocation.h"
#include "shell/result.h"

namespace velm::shell {
class App;
class Window;
}  // namespace velm::shell

namespace velm::shell::modules {

// Reads one member of a module operation's JSON arguments.
const Json* member(const Invocation& call, std::string_view key);
Result<std::string> text_arg(const Invocation& call, std::string_view key);
Result<std::int64_t> integer_arg(const Invocation& call, std::string_view key);
Result<double> number_arg(const Invocation& call, std::string_view key);
Result<bool> bool_arg(const Invocation& call, std::string_view key);
std::optional<std::string> optional_text_arg(const Invocation& call, std::string_view key);
// Absent or null: the fallback; another type: an error.
Result<bool> optional_bool_arg(const Invocation& call, std::string_view key, bool fallback);
Result<std::optional<double>> optional_number_arg(const Invocation& call, std::string_view key);

// The window an operation acts on: the one named by "label", else the calling window.
Result<std::shared_ptr<Window>> target_window(const Invocation& call, App& app);

// Answers the call with the result: its value, or its error text.
void answer(const Invocation& call, const Result<Json>& result);
void answer(const Invocation& call, const Status& status);

}  // namespace velm::shell::modules
