/*
 * Ties each command name to a mode and to the function that answers it, in one constant array
 * built at compile time, and hands that array out through command_table. The mode decides where a
 * body runs. The seven account store rows are Store, so they keep their order among themselves;
 * the two that wait on remote hosts are Network; looking up and clearing cached emoji files is
 * Async. The remaining rows are Sync and run on the main thread, so a body there has to return
 * quickly. Four names share macos_unavailable as their body.
 */
#include <array>

#include "lib/commands/account_commands.h"
#include "lib/commands/emoji_commands.h"
#include "lib/commands/link_preview_commands.h"
#include "lib/commands/log_commands.h"
#include "lib/commands/macos_commands.h"
#include "lib/commands/permission_reset_commands.h"
#include "lib/commands/privacy_commands.h"
#include "lib/commands/runtime_commands.h"
#include "lib/commands/tray_commands.h"
#include "lib/commands/window_commands.h"
#include "lib/invoke_handler.h"

namespace velm {
namespace {

using enum CommandMode;

// The program's own commands. Names are matched byte for byte; arguments are read by each
// body in the order listed with it.
constexpr auto kCommands = std::to_array<CommandSpec>({
    {"list_remembered_accounts", Store, &commands::list_remembered_accounts},
    {"upsert_remembered_account", Store, &commands::upsert_remembered_account},
    {"delete_remembered_account", Store, &commands::delete_remembered_account},
    {"list_auth_storage_entries", Store, &commands::list_auth_storage_entries},
    {"set_auth_storage_value", Store, &commands::set_auth_storage_value},
    {"remove_auth_storage_key", Store, &commands::remove_auth_storage_key},
    {"take_local_store_notices", Store, &commands::take_local_store_notices},
    {"get_emoji_cache_stats", Sync, &commands::get_emoji_cache_stats},
    {"cache_emoji_asset", Network, &commands::cache_emoji_asset},
    {"resolve_cached_emoji_asset", Async, &commands::resolve_cached_emoji_asset},
    {"clear_emoji_cache", Async, &commands::clear_emoji_cache},
    {"fetch_url_preview_meta", Network, &commands::fetch_url_preview_meta},
    {"set_main_tray_icon_visible", Sync, &commands::set_main_tray_icon_visible},
    {"set_main_tray_unread_count", Sync, &commands::set_main_tray_unread_count},
    {"is_main_tray_icon_shown", Sync, &commands::is_main_tray_icon_shown},
    {"bring_window_to_front", Sync, &commands::bring_window_to_front},
    {"apply_windows_rounded_corners", Sync, &commands::apply_windows_rounded_corners},
    {"set_main_window_close_behavior", Sync, &commands::set_main_window_close_behavior},
    {"apply_main_window_close_behavior", Sync, &commands::apply_main_window_close_behavior},
    {"get_windows_privacy_permission_status", Sync,
     &commands::get_windows_privacy_permission_status},
    {"open_windows_privacy_settings", Sync, &commands::open_windows_privacy_settings},
    {"reset_windows_webview_permission_cache", Sync,
     &commands::reset_windows_webview_permission_cache},
    {"frontend_debug_log", Sync, &commands::frontend_debug_log},
    {"media_diagnostic_log", Sync, &commands::media_diagnostic_log},
    {"load_runtime_secret_payload", Sync, &commands::load_runtime_secret_payload},
    {"get_macos_notification_settings_summary", Sync,
     &commands::get_macos_notification_settings_summary},
    {"get_macos_media_permission_status", Sync, &commands::get_macos_media_permission_status},
    {"get_macos_location_permission_status", Sync, &commands::get_macos_location_permission_status},
    {"show_macos_notification", Sync, &commands::show_macos_notification},
    {"show_macos_dev_notification", Sync, &commands::show_macos_dev_notification},
    {"set_macos_dock_badge", Sync, &commands::set_macos_dock_badge},
    {"open_macos_privacy_settings", Sync, &commands::open_macos_privacy_settings},
    {"request_macos_media_permission", Sync, &commands::request_macos_media_permission},
    {"request_macos_location_permission", Sync, &commands::macos_unavailable},
    {"request_macos_notification_permission", Sync, &commands::macos_unavailable},
    {"can_use_macos_user_notifications", Sync, &commands::macos_unavailable},
    {"open_macos_notification_settings", Sync, &commands::macos_unavailable},
    {"get_macos_current_location", Sync, &commands::get_macos_current_location},
});

}  // namespace

// The span points into an array with static storage, so it stays valid for the whole run and its
// constant rows can be read from several threads. Its length comes from the array, so a new row
// needs no count changed, only a body of the CommandBody signature and a name not yet in use, as
// nothing here checks for repeats. Rows come out in the order written, which is not alphabetical,
// so a search by name cannot rely on sorting.
std::span<const CommandSpec> command_table() { return kCommands; }

}  // namespace velm
