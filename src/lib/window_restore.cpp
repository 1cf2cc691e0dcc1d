/*
 * Decides whether the main window should take its saved size at start, and applies it.
 * auto_login_window_size reads the session through the caller's reader and gives up at the first
 * group of conditions that fails; the saved size is read and parsed only after the sign-in checks
 * pass. The parser reports detailed errors, but on this path each of them just means no size.
 * restore_main_window_for_auto_login touches the window only when a size comes back.
 */
#include "lib/window_restore.h"

#include <cmath>

#include "lib/unicode_space.h"
#include "shell/json.h"

namespace velm {
namespace {

constexpr std::string_view kExpecting = "struct PersistedWindowSize";

std::string read_or_empty(const KeyValueReader& read, std::string_view key) {
  // A store error and a missing entry both become an empty string, which the credential and user
  // checks then treat as not signed in.
  auto value = read(key);
  if (!value || !*value) return {};
  return std::move(**value);
}

Result<std::optional<double>> side_of(const Json& value, std::string_view name) {
  // Null is a valid side without a value, unlike a wrong type, which is an error.
  if (value.is_null()) return std::optional<double>();
  if (!value.is_number()) {
    return fail("invalid type for `{}`: expected f64 in {}", name, kExpecting);
  }
  return std::optional<double>(value.get<double>());
}

}  // namespace

Result<PersistedWindowSize> deserialize_persisted_window_size(std::string_view json_text) {
  // The parser keeps the last of repeated members; the callback sees every key, so it can
  // refuse a side given twice.
  int widths = 0;
  int heights = 0;
  auto count_sides = [&](int depth, Json::parse_event_t event, Json& parsed) {
    // Depth 1 is the outermost object, so {"a":{"width":1},"width":2} counts one width, not two.
    if (depth == 1 && event == Json::parse_event_t::key) {
      if (parsed == "width") ++widths;
      if (parsed == "height") ++heights;
    }
    return true;
  };
  // The last argument turns exceptions off; malformed text comes back as a discarded value
  // instead.
  Json value = Json::parse(json_text.begin(), json_text.end(), count_sides, false);
  if (value.is_discarded()) return fail("invalid JSON, expected {}", kExpecting);
  if (widths > 1) return fail("duplicate field `width` in {}", kExpecting);
  if (heights > 1) return fail("duplicate field `height` in {}", kExpecting);

  PersistedWindowSize size;
  if (value.is_object()) {
    if (auto found = value.find("width"); found != value.end()) {
      auto width = side_of(*found, "width");
      if (!width) return std::unexpected(width.error());
      size.width = *width;
    }
    if (auto found = value.find("height"); found != value.end()) {
      auto height = side_of(*found, "height");
      if (!height) return std::unexpected(height.error());
      size.height = *height;
    }
    return size;
  }
  if (value.is_array()) {
    if (value.size() != 2) {
      return fail("invalid length {}, expected {} with 2 elements", value.size(), kExpecting);
    }
    auto width = side_of(value[0], "width");
    if (!width) return std::unexpected(width.error());
    auto height = side_of(value[1], "height");
    if (!height) return std::unexpected(height.error());
    return PersistedWindowSize{*width, *height};
  }
  return fail("invalid type: expected {}", kExpecting);
}

std::optional<shell::LogicalSize> auto_login_window_size(const KeyValueReader& read) {
  std::string access_token = read_or_empty(read, "access_token");
  std::string refresh_token = read_or_empty(read, "refresh_token");
  std::string user_sig = read_or_empty(read, "user_sig");
  std::string im_user_id = read_or_empty(read, "im_user_id");
  // All four entries must hold more than white space; one blank entry is enough to rule out the
  // sign-in.
  for (const std::string* credential : {&access_token, &refresh_token, &user_sig, &im_user_id}) {
    if (trim_unicode_space(*credential).empty()) return std::nullopt;
  }

  std::string grant = read_or_empty(read, "last_grant_type");
  if (auto trimmed = trim_unicode_space(grant);
      trimmed == "frontendEmail" || trimmed == "frontendScanLogin") {
    return std::nullopt;
  }

  std::string enabled = read_or_empty(read, "auto_login_enabled");
  std::string auto_user = read_or_empty(read, "auto_login_user_id");
  std::string active_user = read_or_empty(read, "active_user_id");
  if (trim_unicode_space(enabled) != "1") return std::nullopt;
  // This is a view into `auto_user`, which has to stay alive and unchanged while it is compared.
  std::string_view user = trim_unicode_space(auto_user);
  if (user.empty() || user != trim_unicode_space(active_user)) return std::nullopt;

  auto saved = read("ui_main_window_size_");
  if (!saved || !*saved) return std::nullopt;
  auto size = deserialize_persisted_window_size(trim_unicode_space(**saved));
  if (!size || !size->width || !size->height) return std::nullopt;
  double width = *size->width;
  double height = *size->height;
  // This has to precede the minimum check: comparisons with NaN are false, so NaN would get past
  // it.
  if (!std::isfinite(width) || !std::isfinite(height)) return std::nullopt;
  // The limit applies before rounding, so 319.6 is refused although it would round to 320.
  if (width < kMinRestoredSide || height < kMinRestoredSide) return std::nullopt;
  // std::round rounds halves away from zero.
  return shell::LogicalSize{std::round(width), std::round(height)};
}

void restore_main_window_for_auto_login(shell::App& app, const KeyValueReader& read) {
  auto size = auto_login_window_size(read);
  if (!size) return;
  auto window = app.get_window("main");
  if (!window) return;
  (void)window->set_resizable(true);
  (void)window->set_min_size(shell::Size(kRestoredMinSize));
  (void)window->set_size(shell::Size(*size));
  (void)window->center();
}

}  // namespace velm
