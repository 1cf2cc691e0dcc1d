// WebKitGTK alone, as the floor under our start-up figures: one window with one web view, made
// with the rendering settings our shell uses, loading a page of one line of text. Prints one line,
// {"navigationStart": ms, "firstContentfulPaint": ms} in milliseconds since the epoch as the page
// reports them, and exits. bench/side-by-side/run starts it beside our program.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <iostream>
#include <string>

#include "shell/gtk/rendering_policy.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 530;
constexpr guint kPollMs = 20;
constexpr const char* kPage =
    "<!doctype html><meta charset=utf-8><body style='background:#eef4ff'><h2>Velm</h2>";
constexpr const char* kPaintScript =
    "(() => { const paint = performance.getEntriesByName('first-contentful-paint')[0];"
    " return paint ? JSON.stringify({ navigationStart: performance.timeOrigin,"
    " firstContentfulPaint: performance.timeOrigin + paint.startTime }) : ''; })()";

gboolean ask_for_paint(gpointer view);

void on_answer(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  std::string text;
  if (value != nullptr) {
    char* chars = jsc_value_to_string(value);
    text = chars;
    g_free(chars);
    g_object_unref(value);
  }
  if (error != nullptr) g_error_free(error);
  if (text.empty()) {
    g_timeout_add(kPollMs, ask_for_paint, view);
    return;
  }
  std::cout << text << std::endl;
  gtk_main_quit();
}

gboolean ask_for_paint(gpointer view) {
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view), kPaintScript, -1, nullptr, nullptr,
                                      nullptr, on_answer, nullptr);
  return G_SOURCE_REMOVE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_FINISHED) ask_for_paint(view);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(
      settings,
      velm::shell::gtk::hardware_acceleration_policy(velm::shell::gtk::gpu_render_node_present()));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
  GtkWidget* view = GTK_WIDGET(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, nullptr));
  g_object_unref(settings);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "https://floor.invalid/");
  gtk_main();
  return 0;
}
