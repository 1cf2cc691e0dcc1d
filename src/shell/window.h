#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/geometry.h"
#include "shell/result.h"

namespace velm::shell {

enum class Theme { Light, Dark };

// One native window with its one web view. Backends implement it; every call happens on the
// main thread. Operations that the platform cannot do answer an error text, never fake success.
class Window {
 public:
  virtual ~Window() = default;

  virtual const std::string& label() const = 0;
  // The web view's current main-frame address; admission reads the page's origin from it.
  virtual std::string current_url() const = 0;

  virtual Status show() = 0;
  virtual Status hide() = 0;
  // Asks to close: the page decides when it listens for close requests, else the window goes.
  virtual Status close() = 0;
  virtual Status destroy() = 0;
  virtual Status minimize() = 0;
  virtual Status unminimize() = 0;
  virtual Status maximize() = 0;
  virtual Status unmaximize() = 0;
  virtual Status set_focus() = 0;
  virtual Status set_always_on_top(bool on) = 0;
  virtual Status set_resizable(bool on) = 0;
  virtual Status set_decorations(bool on) = 0;
  virtual Status set_shadow(bool on) = 0;
  virtual Status set_title(const std::string& title) = 0;
  virtual Status set_size(Size size) = 0;
  virtual Status set_min_size(std::optional<Size> size) = 0;
  virtual Status set_max_size(std::optional<Size> size) = 0;
  virtual Status set_position(Position position) = 0;
  virtual Status center() = 0;
  virtual Status request_user_attention(bool critical) = 0;
  virtual Status start_dragging() = 0;

  virtual Result<bool> is_visible() const = 0;
  virtual Result<bool> is_focused() const = 0;
  virtual Result<bool> is_minimized() const = 0;
  virtual Result<bool> is_maximized() const = 0;
  virtual Result<bool> is_resizable() const = 0;
  virtual Result<bool> is_decorated() const = 0;
  virtual Result<bool> is_always_on_top() const = 0;
  virtual Result<std::string> title() const = 0;
  virtual Result<PhysicalPosition> inner_position() const = 0;
  virtual Result<PhysicalPosition> outer_position() const = 0;
  virtual Result<PhysicalSize> inner_size() const = 0;
  virtual Result<PhysicalSize> outer_size() const = 0;
  virtual Result<double> scale_factor() const = 0;
  virtual Result<std::optional<Monitor>> current_monitor() const = 0;
  virtual Result<Theme> theme() const = 0;

  // Hands one message (a JSON text: an invoke answer or an event) to the page's bridge.
  virtual void deliver_to_page(const std::string& message_json) = 0;

  // The backend's own window object (GtkWindow* for GTK), for platform seams; may be null.
  virtual void* native_handle() const = 0;
};

}  // namespace velm::shell
