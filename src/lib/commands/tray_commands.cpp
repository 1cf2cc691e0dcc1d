#include "lib/commands/tray_commands.h"

#include "lib/tray/main_tray.h"
#include "lib/tray/tray_image.h"

namespace velm::commands {

Result<Json> set_main_tray_icon_visible(const CommandCall& call) {
  auto visible = call.args.yes_no("visible");
  if (!visible) return std::unexpected(visible.error());
  auto tray = tray::find_main_tray(call.app);
  if (!tray) return Json(nullptr);
  // Decoded on every call: the pages blink the icon, and nothing is kept between calls.
  auto image = tray::decode_image(tray::embedded_tray_png());
  if (!image) return std::unexpected(image.error());
  // Off is a blank of the same size, never no image: a tray host gives up the slot of an icon
  // without one and moves its neighbours in, so a click meant for ours would hit theirs.
  if (!*visible) *image = tray::blank_like(*image);
  if (auto status = tray->set_icon(std::move(*image)); !status) {
    return std::unexpected(status.error());
  }
  return Json(nullptr);
}

Result<Json> set_main_tray_unread_count(const CommandCall& call) {
  auto count = call.args.integer("count");
  if (!count) return std::unexpected(count.error());
  auto tray = tray::find_main_tray(call.app);
  if (!tray) return Json(nullptr);
  if (auto status = tray->set_title(std::nullopt); !status) return std::unexpected(status.error());
  if (auto status = tray->set_tooltip(tray::unread_tooltip(*count)); !status) {
    return std::unexpected(status.error());
  }
  return Json(nullptr);
}

Result<Json> is_main_tray_icon_shown(const CommandCall& call) {
  return Json(tray::main_tray_shown(call.app));
}

}  // namespace velm::commands
