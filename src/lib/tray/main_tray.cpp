/*
 * Puts an icon with a small menu into the notification area and turns what the user does with it
 * into actions on the app: raising the main window, requesting exit, or emitting a hover event to
 * that window. build_main_tray registers two callbacks that pass menu and icon events to the
 * handlers here. No tray pointer is kept in this code; find_main_tray asks the platform's tray
 * host for it by id on each call.
 */
#include "lib/tray/main_tray.h"

#include <fmt/format.h>

#include "lib/commands/window_commands.h"
#include "lib/platform_services.h"
#include "lib/tray/tray_image.h"

namespace velm::tray {
namespace {

constexpr std::string_view kMainLabel = "main";

void send_hover(shell::App& app, std::string_view phase, const shell::PhysicalRect& rect) {
  app.emit_to(kMainLabel, kHoverEvent, serialize_tray_hover_payload({std::string(phase), rect}));
}

}  // namespace

Json serialize_tray_hover_payload(const TrayHoverPayload& payload) {
  Json position = Json::object();
  position["x"] = payload.rect.position.x;
  position["y"] = payload.rect.position.y;
  Json size = Json::object();
  size["width"] = payload.rect.size.width;
  size["height"] = payload.rect.size.height;
  Json rect = Json::object();
  // The nested braces make an object with the single key "Physical", not an array, because the
  // inner pair starts with a string.
  rect["position"] = Json{{"Physical", std::move(position)}};
  rect["size"] = Json{{"Physical", std::move(size)}};
  Json out = Json::object();
  out["phase"] = payload.phase;
  out["rect"] = std::move(rect);
  return out;
}

std::string unread_tooltip(std::int64_t count) {
  if (count < 1) return std::string(kProductTooltip);
  return fmt::format("Velm ({} 条未读)", count);
}

std::shared_ptr<shell::Tray> find_main_tray(const shell::App& app) {
  auto* services = services_of(app);
  if (!services || !services->tray_host) return nullptr;
  return services->tray_host->find(kMainTrayId);
}

bool main_tray_shown(const shell::App& app) {
  auto tray = find_main_tray(app);
  return tray && tray->shown();
}

void show_main_window(shell::App& app) {
  // Without a main window the request is dropped, so a late click does nothing.
  if (!app.get_window(kMainLabel)) return;
  (void)bring_window_to_front(app, kMainLabel);
}

void handle_tray_menu_event(shell::App& app, std::string_view item_id) {
  if (item_id == kShowMainItem) {
    show_main_window(app);
  } else if (item_id == kQuitItem) {
    app.request_exit(0);
  }
}

void handle_tray_icon_event(shell::App& app, const shell::TrayIconEvent& event) {
  if (const auto* click = std::get_if<shell::TrayClick>(&event)) {
    // Acting on the release alone raises the window once per click, not on both press and release.
    if (click->button == shell::MouseButton::Left && click->state == shell::ButtonState::Up) {
      show_main_window(app);
    }
  } else if (const auto* enter = std::get_if<shell::TrayPointerEnter>(&event)) {
    send_hover(app, "enter", enter->rect);
  } else if (const auto* move = std::get_if<shell::TrayPointerMove>(&event)) {
    // A move is reported as "enter" too, with the current rectangle, so one hover can deliver many
    // "enter" events before its "leave".
    send_hover(app, "enter", move->rect);
  } else if (const auto* leave = std::get_if<shell::TrayPointerLeave>(&event)) {
    send_hover(app, "leave", leave->rect);
  }
}

Status build_main_tray(shell::App& app) {
  auto* services = services_of(app);
  // A system without a notification area runs without the icon; the commands then find no
  // tray and do nothing.
  if (!services || !services->tray_host) return ok();
  auto image = decode_image(embedded_tray_png());
  if (!image) return std::unexpected(image.error());

  shell::TraySpec spec;
  spec.id = std::string(kMainTrayId);
  spec.tooltip = std::string(kProductTooltip);
  spec.icon = std::move(*image);
  spec.menu = {shell::TrayMenuItem::command(std::string(kShowMainItem), "显示主窗口"),
               shell::TrayMenuItem::separator(),
               shell::TrayMenuItem::command(std::string(kQuitItem), "退出")};
  // A left click is already taken by handle_tray_icon_event, which raises the window.
  spec.menu_on_left_click = false;
  // Both callbacks hold the app by reference, so it must outlive the tray.
  spec.on_menu_item = [&app](std::string_view item_id) { handle_tray_menu_event(app, item_id); };
  spec.on_icon_event = [&app](const shell::TrayIconEvent& event) {
    handle_tray_icon_event(app, event);
  };
  auto tray = services->tray_host->create(std::move(spec));
  if (!tray) return std::unexpected(tray.error());
  return ok();
}

}  // namespace velm::tray
