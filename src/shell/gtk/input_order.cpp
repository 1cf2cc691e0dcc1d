#include "shell/gtk/input_order.h"

#include <algorithm>

namespace velm::shell::gtk {
namespace {

constexpr const char* kWorld = "velm-input-order";
constexpr const char* kHandler = "keys";
// Every frame counts its own keys; the page's scripts cannot see this world or its handler.
constexpr const char* kCountKeys =
    "addEventListener('keydown', (event) => { if (event.isTrusted) "
    "webkit.messageHandlers.keys.postMessage(1); }, true);";

bool is_button(GdkEventType type) {
  return type == GDK_BUTTON_PRESS || type == GDK_2BUTTON_PRESS || type == GDK_3BUTTON_PRESS ||
         type == GDK_BUTTON_RELEASE;
}

// What goes on behind a held press: the pointer's moves and turns, and the keys.
bool follows_press(GdkEventType type) {
  return type == GDK_KEY_PRESS || type == GDK_KEY_RELEASE || type == GDK_MOTION_NOTIFY ||
         type == GDK_SCROLL;
}

}  // namespace

InputOrder::InputOrder(WebKitWebView* view, WebKitUserContentManager* manager, unsigned patience_ms)
    : view_(GObjectPtr<WebKitWebView>::retain(view)),
      manager_(GObjectPtr<WebKitUserContentManager>::retain(manager)),
      patience_ms_(patience_ms) {
  WebKitUserScript* script = webkit_user_script_new_for_world(
      kCountKeys, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  message_handler_ =
      g_signal_connect(manager, "script-message-received::keys", G_CALLBACK(on_keys_message), this);
  webkit_user_content_manager_register_script_message_handler_in_world(manager, kHandler, kWorld);
  g_signal_connect(view, "event", G_CALLBACK(on_event), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
}

InputOrder::~InputOrder() {
  disarm_patience();
  g_signal_handlers_disconnect_by_data(view_.get(), this);
  g_signal_handler_disconnect(manager_.get(), message_handler_);
  webkit_user_content_manager_unregister_script_message_handler_in_world(manager_.get(), kHandler,
                                                                         kWorld);
}

void InputOrder::page_saw_keys(std::uint64_t count) {
  keys_seen_ = std::min(keys_sent_, keys_seen_ + count);
  if (!held_.empty()) release_held();
}

gboolean InputOrder::on_event(GtkWidget*, GdkEvent* event, gpointer self) {
  auto& order = *static_cast<InputOrder*>(self);
  if (!order.replaying_ && order.must_wait(*event)) {
    order.held_.emplace_back(gdk_event_copy(event));
    if (order.patience_source_ == 0) order.arm_patience();
    return TRUE;
  }
  if (event->type == GDK_KEY_PRESS) order.count_key_press(event->key);
  return FALSE;
}

bool InputOrder::must_wait(const GdkEvent& event) const {
  if (is_button(event.type)) return !held_.empty() || keys_seen_ < keys_sent_;
  if (!follows_press(event.type) || held_.empty()) return false;
  // A key the page left unhandled comes back once, for the window's own shortcuts; WebKit passes
  // the very next key it is given on to the window, so this one must go at once.
  if (event.type == GDK_KEY_PRESS || event.type == GDK_KEY_RELEASE) {
    return !sent_before(event.key);
  }
  return true;
}

void InputOrder::count_key_press(const GdkEventKey& key) {
  if (sent_before(key)) return;
  recent_keys_.push_back(KeyMark{key.time, key.hardware_keycode});
  if (recent_keys_.size() > kRecentKeys) recent_keys_.pop_front();
  ++keys_sent_;
}

bool InputOrder::sent_before(const GdkEventKey& key) const {
  return std::ranges::find(recent_keys_, KeyMark{key.time, key.hardware_keycode}) !=
         recent_keys_.end();
}

void InputOrder::release_held() {
  GtkWidget* view = GTK_WIDGET(view_.get());
  while (!held_.empty()) {
    // Keys replayed from the queue may be waiting in WebKit in their turn.
    if (is_button(held_.front()->type) && keys_seen_ < keys_sent_) break;
    EventPtr event = std::move(held_.front());
    held_.pop_front();
    if (!gtk_widget_get_realized(view)) continue;
    replaying_ = true;
    gtk_widget_event(view, event.get());
    replaying_ = false;
  }
  if (held_.empty()) {
    disarm_patience();
  } else {
    arm_patience();
  }
}

void InputOrder::forget_pending_keys() {
  keys_seen_ = keys_sent_;
  release_held();
}

void InputOrder::arm_patience() {
  disarm_patience();
  patience_source_ = g_timeout_add(patience_ms_, on_patience_ended, this);
}

void InputOrder::disarm_patience() {
  if (patience_source_ == 0) return;
  g_source_remove(patience_source_);
  patience_source_ = 0;
}

void InputOrder::on_keys_message(WebKitUserContentManager*, gpointer, gpointer self) {
  static_cast<InputOrder*>(self)->page_saw_keys(1);
}

// A new document sees none of the keys sent to the one before it.
void InputOrder::on_load_changed(WebKitWebView*, WebKitLoadEvent load, gpointer self) {
  if (load == WEBKIT_LOAD_COMMITTED) static_cast<InputOrder*>(self)->forget_pending_keys();
}

gboolean InputOrder::on_patience_ended(gpointer self) {
  auto& order = *static_cast<InputOrder*>(self);
  order.patience_source_ = 0;
  order.forget_pending_keys();
  return G_SOURCE_REMOVE;
}

}  // namespace velm::shell::gtk
