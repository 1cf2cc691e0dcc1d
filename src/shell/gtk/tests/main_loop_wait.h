#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <functional>

namespace velm::shell::gtk::testing {

// Spins the GLib main loop until the condition holds; false after the deadline.
inline bool spin_until(const std::function<bool()>& condition,
                       std::chrono::milliseconds deadline = std::chrono::seconds(30)) {
  auto until = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    // Blocks until something is dispatched, woken at least every 50 ms to see the deadline.
    GSource* wake = g_timeout_source_new(50);
    g_source_set_callback(
        wake, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
    g_source_attach(wake, nullptr);
    g_main_context_iteration(nullptr, TRUE);
    g_source_destroy(wake);
    g_source_unref(wake);
  }
  return true;
}

// The visible dialogs of the given type.
inline int shown_dialog_count(GType type) {
  int count = 0;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item != nullptr; item = item->next) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(item->data, type) &&
        gtk_widget_get_visible(GTK_WIDGET(item->data))) {
      ++count;
    }
  }
  g_list_free(windows);
  return count;
}

// The open dialog of the given type, once GTK shows it.
inline GtkDialog* shown_dialog(GType type) {
  GtkDialog* found = nullptr;
  spin_until([&] {
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr && found == nullptr; item = item->next) {
      if (G_TYPE_CHECK_INSTANCE_TYPE(item->data, type) &&
          gtk_widget_get_visible(GTK_WIDGET(item->data))) {
        found = GTK_DIALOG(item->data);
      }
    }
    g_list_free(windows);
    return found != nullptr;
  });
  return found;
}

}  // namespace velm::shell::gtk::testing
