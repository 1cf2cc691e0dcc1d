#pragma once

#include <string>
#include <string_view>

#include "shell/app.h"
#include "shell/json.h"
#include "shell/tray.h"

namespace velm::tray {

inline constexpr std::string_view kMainTrayId = "main-tray";
inline constexpr std::string_view kProductTooltip = "Velm";
inline constexpr std::string_view kHoverEvent = "vk:tray-hover-state";
inline constexpr std::string_view kShowMainItem = "show_main";
inline constexpr std::string_view kQuitItem = "quit_app";

// The payload of the hover event: phase "enter" or "leave" and the icon's rectangle, written
// {"phase":…,"rect":{"position":{"Physical":{"x","y"}},"size":{"Physical":{"width","height"}}}}.
struct TrayHoverPayload {
  std::string phase;
  shell::PhysicalRect rect;
};
Json serialize_tray_hover_payload(const TrayHoverPayload& payload);

// "Velm" below 1, else "Velm ({count} 条未读)".
std::string unread_tooltip(std::int64_t count);

// Set-up step: builds "main-tray" with its image, tooltip and menu. A failing step stops it.
Status build_main_tray(shell::App& app);

// The tray's handlers, also reachable for tests of their own.
void handle_tray_menu_event(shell::App& app, std::string_view item_id);
void handle_tray_icon_event(shell::App& app, const shell::TrayIconEvent& event);
void show_main_window(shell::App& app);

// The tray built at set-up, or null (no host, or set-up has not built it).
std::shared_ptr<shell::Tray> find_main_tray(const shell::App& app);

// Whether the tray icon is there to bring a hidden main window back.
bool main_tray_shown(const shell::App& app);

}  // namespace velm::tray
