#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/geometry.h"
#include "shell/result.h"

namespace velm::shell {

// Decoded pixels, 8 bits per channel, rows top to bottom.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // width × height × 4 bytes
};

struct TrayMenuItem {
  enum class Kind { Command, Separator };
  Kind kind = Kind::Command;
  std::string id;
  std::string text;
  bool enabled = true;

  static TrayMenuItem command(std::string id, std::string text, bool enabled = true) {
    return {Kind::Command, std::move(id), std::move(text), enabled};
  }
  static TrayMenuItem separator() { return {Kind::Separator, {}, {}, false}; }
};

enum class MouseButton { Left, Right, Middle };
enum class ButtonState { Down, Up };

// Icon events, each with the icon's rectangle in physical screen pixels.
struct TrayClick {
  MouseButton button;
  ButtonState state;
  PhysicalRect rect;
};
struct TrayDoubleClick {
  MouseButton button;
  PhysicalRect rect;
};
struct TrayPointerEnter {
  PhysicalRect rect;
};
struct TrayPointerMove {
  PhysicalRect rect;
};
struct TrayPointerLeave {
  PhysicalRect rect;
};
using TrayIconEvent =
    std::variant<TrayClick, TrayDoubleClick, TrayPointerEnter, TrayPointerMove, TrayPointerLeave>;

struct TraySpec {
  std::string id;
  std::string tooltip;
  // Without an image (or one the host cannot show) the icon is built empty, not refused.
  std::optional<RgbaImage> icon;
  std::vector<TrayMenuItem> menu;
  // Off: only the right button opens the menu and left clicks reach on_icon_event alone.
  bool menu_on_left_click = false;
  std::function<void(std::string_view item_id)> on_menu_item;
  std::function<void(const TrayIconEvent&)> on_icon_event;
};

// One icon in the notification area. Main thread only.
class Tray {
 public:
  virtual ~Tray() = default;
  virtual const std::string& id() const = 0;
  // Nothing leaves the icon's slot in place with no image.
  virtual Status set_icon(std::optional<RgbaImage> icon) = 0;
  // The text some desktops show beside the icon.
  virtual Status set_title(std::optional<std::string> title) = 0;
  virtual Status set_tooltip(std::string tooltip) = 0;
  // Whether a notification area shows the icon: desktops without a tray host never do.
  virtual bool shown() const = 0;
};

// Builds trays and keeps them by identifier for the rest of the run. Main thread only.
class TrayHost {
 public:
  virtual ~TrayHost() = default;
  virtual Result<std::shared_ptr<Tray>> create(TraySpec spec) = 0;
  virtual std::shared_ptr<Tray> find(std::string_view id) const = 0;
};

}  // namespace velm::shell
