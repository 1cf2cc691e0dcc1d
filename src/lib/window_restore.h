#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/app.h"
#include "shell/geometry.h"
#include "shell/result.h"

namespace velm {

inline constexpr double kMinRestoredSide = 320;
inline constexpr shell::LogicalSize kRestoredMinSize{980, 680};

// The size the home view saved under "ui_main_window_size_": an object with "width" and
// "height" (others skipped, each at most once) or an array of exactly two; each side null or
// a number.
struct PersistedWindowSize {
  std::optional<double> width;
  std::optional<double> height;

  bool operator==(const PersistedWindowSize&) const = default;
};

// Strict reader; the error names the record as "struct PersistedWindowSize".
Result<PersistedWindowSize> deserialize_persisted_window_size(std::string_view json_text);

// Answers a stored key/value entry: its text, none, or the store's error.
using KeyValueReader = std::function<Result<std::optional<std::string>>(std::string_view key)>;

// Whether the stored session will sign the last user in by itself and, if so, the saved size
// (both sides whole numbers, at least 320). Reads the store in the fixed order of the checks.
std::optional<shell::LogicalSize> auto_login_window_size(const KeyValueReader& read);

// Set-up step: opens `main` resizable at the saved size, centred, when an automatic sign-in
// will happen. Never fails; every problem leaves the window as configured.
void restore_main_window_for_auto_login(shell::App& app, const KeyValueReader& read);

}  // namespace velm
