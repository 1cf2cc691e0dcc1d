#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include <webkit2/webkit2.h>

#include "shell/gtk/gobject_ptr.h"

namespace velm::shell::gtk {

// Keeps the pointer's presses behind the keys typed before them. WebKit hands keys to the page
// one at a time, each after the page has taken the one before, while a press goes at once: on a
// busy page a click right behind quick typing overtook the keys still waiting, and those went to
// whatever the click focused (the rest of a phone number to the button that sent the code).
// Here a press, and everything after it, waits until the page has seen every key sent before it.
// The page counts its keydowns in a script world of its own, so no page script can post to it.
class InputOrder {
 public:
  // Held input goes on anyway once the page has seen no key for this long: a key that never
  // reaches a page (a document that went away meanwhile) must not hold the pointer for good.
  static constexpr unsigned kPatienceMs = 1000;

  InputOrder(WebKitWebView* view, WebKitUserContentManager* manager,
             unsigned patience_ms = kPatienceMs);
  InputOrder(const InputOrder&) = delete;
  InputOrder& operator=(const InputOrder&) = delete;
  ~InputOrder();

  // The page has seen `count` more keys go down.
  void page_saw_keys(std::uint64_t count);

 private:
  struct EventFree {
    void operator()(GdkEvent* event) const { gdk_event_free(event); }
  };
  using EventPtr = std::unique_ptr<GdkEvent, EventFree>;
  // What tells a key event apart from the others, to know one WebKit hands back to the window.
  struct KeyMark {
    std::uint32_t time = 0;
    std::uint16_t keycode = 0;
    bool operator==(const KeyMark&) const = default;
  };

  static gboolean on_event(GtkWidget* view, GdkEvent* event, gpointer self);
  static void on_keys_message(WebKitUserContentManager* manager, gpointer message, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent load, gpointer self);
  static gboolean on_patience_ended(gpointer self);

  static constexpr std::size_t kRecentKeys = 16;

  bool must_wait(const GdkEvent& event) const;
  bool sent_before(const GdkEventKey& key) const;
  void count_key_press(const GdkEventKey& key);
  void release_held();
  void forget_pending_keys();
  void arm_patience();
  void disarm_patience();

  GObjectPtr<WebKitWebView> view_;
  GObjectPtr<WebKitUserContentManager> manager_;
  unsigned patience_ms_;
  std::uint64_t keys_sent_ = 0;
  std::uint64_t keys_seen_ = 0;
  std::deque<EventPtr> held_;
  std::deque<KeyMark> recent_keys_;
  bool replaying_ = false;
  guint patience_source_ = 0;
  gulong message_handler_ = 0;
};

}  // namespace velm::shell::gtk
