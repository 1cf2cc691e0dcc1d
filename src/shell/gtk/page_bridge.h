#pragma once

#include <memory>
#include <string>
#include <vector>

#include <webkit2/webkit2.h>

#include "shell/announced_asks.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/json.h"

namespace velm::shell {
class App;
}

namespace velm::shell::gtk {

// One web view's end of the invoke bridge: the scripts injected into its local pages, the
// script message handler that takes invocations, and event delivery into the page.
class PageBridge {
 public:
  static constexpr const char* kHandlerName = "velm";

  PageBridge(App& app, std::string label, WebKitWebView* view, WebKitUserContentManager* manager);
  PageBridge(const PageBridge&) = delete;
  PageBridge& operator=(const PageBridge&) = delete;
  ~PageBridge();

  // The bridge object first, then the modules' scripts; top frame of local pages only. The
  // bridge object tells the page whether its web view draws backdrop filters.
  void install_scripts(const std::vector<std::string>& module_scripts,
                       bool draws_backdrop_filters);
  // Runs the page's __deliver with the message as a string literal; only while the web view
  // shows a local page, so a remote page never sees our events.
  void deliver(const std::string& message_json);
  // No more deliveries (the web view is going away).
  void detach() { view_ = nullptr; }
  // The permission requests the page's top document announced (see AnnouncedAsks).
  std::shared_ptr<AnnouncedAsks> announced_asks() const { return asks_; }

 private:
  static gboolean on_message(WebKitUserContentManager* manager, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer self);
  void handle_message(JSCValue* value, WebKitScriptMessageReply* reply);
  // Takes the top document's word about its own permission requests; false for other commands.
  bool took_permission_ask(const std::string& command, const Json& payload);

  App& app_;
  std::string label_;
  WebKitWebView* view_;
  GObjectPtr<WebKitUserContentManager> manager_;
  std::string token_;
  gulong handler_id_ = 0;
  std::shared_ptr<AnnouncedAsks> asks_ = std::make_shared<AnnouncedAsks>();
};

}  // namespace velm::shell::gtk
