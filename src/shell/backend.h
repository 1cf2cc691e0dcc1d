#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "shell/executor.h"
#include "shell/geometry.h"
#include "shell/result.h"
#include "shell/window.h"
#include "shell/window_config.h"

namespace velm::shell {

class App;
class DialogService;
class Notifier;
class SystemOpener;

// What differs between the real desktop (GTK + WebKitGTK) and the in-process test backend.
class Backend {
 public:
  virtual ~Backend() = default;

  virtual MainExecutor& executor() = 0;
  virtual Result<std::shared_ptr<Window>> create_window(App& app, const WindowConfig& config) = 0;
  // Runs the event loop on this thread; calls on_ready once when it is ready; answers the exit
  // code once exit_event_loop was called.
  virtual int run_event_loop(App& app, std::function<void()> on_ready) = 0;
  virtual void exit_event_loop(int code) = 0;
  // Hands pending window changes to the display now; used once the event loop has ended.
  virtual void flush_display() {}
  virtual std::vector<Monitor> monitors() const = 0;

  // Desktop services the built-in modules use.
  virtual DialogService& dialogs() = 0;
  virtual Notifier& notifier() = 0;
  virtual SystemOpener& opener() = 0;
  // Forgets every remembered web-view permission decision (media, location, notifications).
  virtual Status reset_site_permissions() = 0;
};

}  // namespace velm::shell
