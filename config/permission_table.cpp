#include "config/permission_table.h"

#include <initializer_list>

namespace velm::config {
namespace {

struct ModuleGrants {
  std::string_view module;
  std::initializer_list<std::string_view> operations;
};

// Every granted operation of the built-in modules; anything not listed is refused.
const std::initializer_list<ModuleGrants> kGrants = {
    {"app",
     {"app_show", "bundle_type", "identifier", "name", "register_listener", "remove_listener",
      "version", "shell_version"}},
    {"dialog", {"ask", "confirm", "message", "open", "save"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"fs",
     {"exists", "fstat", "lstat", "mkdir", "open", "read", "read_dir", "read_file",
      "read_text_file", "read_text_file_lines", "read_text_file_lines_next", "seek", "stat",
      "unwatch", "watch", "write", "write_file"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"log", {"log"}},
    {"menu",
     {"append",
      "create_default",
      "get",
      "insert",
      "is_checked",
      "is_enabled",
      "items",
      "new",
      "popup",
      "prepend",
      "remove",
      "remove_at",
      "set_accelerator",
      "set_as_app_menu",
      "set_as_help_menu_for_nsapp",
      "set_as_window_menu",
      "set_as_windows_menu_for_nsapp",
      "set_checked",
      "set_enabled",
      "set_icon",
      "set_text",
      "text"}},
    {"notification",
     {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active",
      "get_pending", "is_permission_granted", "list_channels", "notify", "permission_state",
      "register_action_types", "register_listener", "remove_active", "request_permission", "show"}},
    {"opener", {"open_url", "reveal_item_in_dir"}},
    {"path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
      "resolve_directory"}},
    {"process", {"exit", "restart"}},
    {"resources", {"close"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
      "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
      "set_visible"}},
    {"webview",
     {"create_webview", "create_webview_window", "get_all_webviews", "internal_toggle_devtools",
      "webview_position", "webview_size"}},
    {"window",
     {"available_monitors",
      "center",
      "close",
      "create",
      "current_monitor",
      "cursor_position",
      "destroy",
      "get_all_windows",
      "hide",
      "inner_position",
      "inner_size",
      "internal_toggle_maximize",
      "is_always_on_top",
      "is_closable",
      "is_decorated",
      "is_enabled",
      "is_focused",
      "is_fullscreen",
      "is_maximizable",
      "is_maximized",
      "is_minimizable",
      "is_minimized",
      "is_resizable",
      "is_visible",
      "minimize",
      "monitor_from_point",
      "outer_position",
      "outer_size",
      "primary_monitor",
      "request_user_attention",
      "scale_factor",
      "set_always_on_top",
      "set_decorations",
      "set_enabled",
      "set_focus",
      "set_max_size",
      "set_min_size",
      "set_position",
      "set_resizable",
      "set_shadow",
      "set_size",
      "set_title_bar_style",
      "show",
      "start_dragging",
      "theme",
      "title",
      "toggle_maximize",
      "unminimize"}},
};

}  // namespace

shell::WindowPermissionTable build_window_permission_table() {
  shell::WindowPermissionTable table;
  table.own_commands_need_grant = false;
  shell::CommandGrant grant{
      shell::GrantOrigin::local(),
      std::vector<std::string>(kGrantedWindows.begin(), kGrantedWindows.end()),
      {},
      std::nullopt};
  for (const ModuleGrants& module : kGrants) {
    for (std::string_view operation : module.operations) {
      table.grants[fmt::format("plugin:{}|{}", module.module, operation)] = {grant};
    }
  }
  table.module_scopes["fs"] =
      shell::ModuleScope{{Json{{"path", "$APPCACHE"}}, Json{{"path", "$APPCACHE/**"}}}, {}};
  table.module_scopes["opener"] =
      shell::ModuleScope{{Json{{"url", "mailto:*"}}, Json{{"url", "tel:*"}},
                          Json{{"url", "http://*"}}, Json{{"url", "https://*"}}},
                         {}};
  return table;
}

}  // namespace velm::config
