#pragma once

#include <optional>
#include <string>

namespace velm::shell {

// A window definition: what the compiled configuration holds for `main` and what the pages
// pass when they open a window. Sizes and positions are logical pixels.
struct WindowConfig {
  std::string label;
  bool create = true;
  std::string url = "index.html";
  std::string title;
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  std::optional<double> x;
  std::optional<double> y;
  bool center = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool shadow = true;
  bool transparent = false;
  bool visible = true;
  bool focus = true;
  bool focusable = true;
  bool fullscreen = false;
  bool maximized = false;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool skip_taskbar = false;
  bool content_protected = false;
  bool drag_drop_enabled = true;
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool incognito = false;
  bool use_https_scheme = false;
  bool hidden_title = false;
  bool title_bar_overlay = false;
  bool accept_first_mouse = false;
  bool allow_link_preview = true;
  bool disable_input_accessory_view = false;
  bool javascript_disabled = false;
  // The window whose page asked for this one (new-window requests and opener links go there).
  std::optional<std::string> parent;
  // The window this one belongs to, when the page names one: the window manager keeps it with
  // that window (above it, in its group).
  std::optional<std::string> owner;

  bool operator==(const WindowConfig&) const = default;
};

}  // namespace velm::shell
