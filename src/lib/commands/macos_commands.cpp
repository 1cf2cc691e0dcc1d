/*
 * Gives fixed answers to calls about macOS notifications, permissions, location and the dock,
 * without asking any system service. Handlers that take arguments read them first, so a malformed
 * call is rejected instead of getting the fixed answer. Nothing is kept between calls.
 */
#include "lib/commands/macos_commands.h"

#include <map>

namespace velm::commands {
namespace {

constexpr std::string_view kUnsupported = "unsupported";

// Reads title, body and playSound in that order, and the first bad one decides the error. False
// then says that nothing was shown.
Result<Json> read_notification_args(const CommandCall& call) {
  if (auto title = call.args.text("title"); !title) return std::unexpected(title.error());
  if (auto body = call.args.text("body"); !body) return std::unexpected(body.error());
  if (auto sound = call.args.optional_yes_no("playSound"); !sound)
    return std::unexpected(sound.error());
  return Json(false);
}

// Only the presence and type of kind matter: its text is not compared with anything, so an unknown
// kind gets the same answer as a known one.
Result<Json> read_kind_then(const CommandCall& call, Json answer) {
  if (auto kind = call.args.text("kind"); !kind) return std::unexpected(kind.error());
  return answer;
}

}  // namespace

Result<Json> get_macos_notification_settings_summary(const CommandCall&) {
  // Members in ascending key order, as a map keyed by text writes them.
  std::map<std::string, Json> summary{
      {"available", false},         {"authorization_status", kUnsupported},
      {"alert_setting", "unknown"}, {"sound_setting", "unknown"},
      {"badge_setting", "unknown"}, {"notification_center_setting", "unknown"},
      {"alert_style", "unknown"}};
  // The map has sorted its keys, so members are added from alert_setting to sound_setting,
  // whatever order the list above has.
  Json answer = Json::object();
  for (auto& [key, value] : summary) answer[key] = std::move(value);
  return answer;
}

Result<Json> get_macos_media_permission_status(const CommandCall& call) {
  return read_kind_then(call, kUnsupported);
}

Result<Json> get_macos_location_permission_status(const CommandCall&) { return Json(kUnsupported); }

Result<Json> show_macos_notification(const CommandCall& call) {
  return read_notification_args(call);
}

Result<Json> show_macos_dev_notification(const CommandCall& call) {
  return read_notification_args(call);
}

Result<Json> set_macos_dock_badge(const CommandCall& call) {
  if (auto count = call.args.integer("count"); !count) return std::unexpected(count.error());
  return Json(false);
}

Result<Json> open_macos_privacy_settings(const CommandCall& call) {
  return read_kind_then(call, false);
}

Result<Json> request_macos_media_permission(const CommandCall& call) {
  return read_kind_then(call, false);
}

// Reads no argument, so it answers false whatever the call carries.
Result<Json> macos_unavailable(const CommandCall&) { return Json(false); }

// Rejects with the text "unsupported", whereas the location permission query resolves with that
// same text.
Result<Json> get_macos_current_location(const CommandCall&) {
  return fail(std::string(kUnsupported));
}

}  // namespace velm::commands
