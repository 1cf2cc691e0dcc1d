/*
 * Sends a desktop notification in two asynchronous steps: it fetches the session bus, then calls
 * Notify on it. One heap-allocated PendingNotify travels through both callbacks as their user
 * data. Each callback takes ownership on entry, so it is freed on every return, and on_bus
 * releases it again to on_notified. `done` receives either the server's id or an error text.
 */
#include "shell/gtk/dbus_notifier.h"

#include <gio/gio.h>

#include <memory>

namespace velm::shell::gtk {
namespace {

using Done = std::function<void(Result<std::uint32_t>)>;

// Bounds the wait for the Notify answer; a timeout arrives in on_notified as an error.
constexpr int kCallTimeoutMs = 5000;

void on_bus(GObject*, GAsyncResult* result, gpointer data);

// Holds a copy of the notification, since the caller's reference may be gone before the bus
// answers.
struct PendingNotify {
  DesktopNotification notification;
  Done done;
};

void on_notified(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingNotify> pending(static_cast<PendingNotify*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply == nullptr) {
    std::string message = error ? error->message : "no answer";
    g_clear_error(&error);
    pending->done(fail("show notification failed: {}", message));
    return;
  }
  guint32 id = 0;
  g_variant_get(reply, "(u)", &id);
  g_variant_unref(reply);
  pending->done(static_cast<std::uint32_t>(id));
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingNotify> pending(static_cast<PendingNotify*>(data));
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &error);
  if (bus == nullptr) {
    std::string message = error ? error->message : "no session bus";
    g_clear_error(&error);
    pending->done(fail("show notification failed: {}", message));
    return;
  }
  const DesktopNotification& n = pending->notification;
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  // Replaced id 0 asks for a new notification, and -1 leaves the expiry to the server.
  // g_variant_new copies the strings and consumes both builders, which stay empty: no actions, no
  // hints.
  GVariant* arguments = g_variant_new("(susssasa{sv}i)", n.app_name.c_str(), 0u, n.icon.c_str(),
                                      n.title.c_str(), n.body.c_str(), &actions, &hints, -1);
  g_dbus_connection_call(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                         "org.freedesktop.Notifications", "Notify", arguments,
                         G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
                         on_notified, pending.release());
  // Drops the reference from g_bus_get_finish; the call in flight keeps its own.
  g_object_unref(bus);
}

}  // namespace

void DbusNotifier::notify(const DesktopNotification& notification, Done done) {
  auto pending = std::make_unique<PendingNotify>(PendingNotify{notification, std::move(done)});
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, pending.release());
}

}  // namespace velm::shell::gtk
