/*
 * Shows tray icons through GtkStatusIcon and turns their GTK signals into the callbacks of the
 * TraySpec. The host creates each tray under a unique id and keeps a shared reference to it. A
 * tray connects its handlers and its menu items with a raw pointer to itself, so its destructor
 * has to cut all of these before the members go. Clicks are passed on as they come; hover is
 * pieced together from tooltip queries, which start it, and a timer, which ends it. `leave_poll_`
 * is the state between the two: nonzero means the pointer is taken to be over the icon.
 */
#include "shell/gtk/gtk_tray.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/rgba_pixbuf.h"

// GtkStatusIcon is deprecated, but it is still the only tray GTK 3 itself offers.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace velm::shell::gtk {
namespace {

// Also the longest a leave event normally lags behind the pointer; shorter means more wake-ups
// while hovering.
constexpr guint kLeavePollMs = 100;

MouseButton button_of(guint button) {
  if (button == 3) return MouseButton::Right;
  if (button == 2) return MouseButton::Middle;
  return MouseButton::Left;
}

class GtkTray final : public Tray {
 public:
  explicit GtkTray(TraySpec spec) : spec_(std::move(spec)) {
    icon_ = GObjectPtr<GtkStatusIcon>::adopt(gtk_status_icon_new());
    // The result is not looked at: a tray whose first image cannot be converted is still created,
    // just without a picture.
    if (spec_.icon) apply_icon(*spec_.icon);
    gtk_status_icon_set_tooltip_text(icon_.get(), spec_.tooltip.c_str());
    // Hover events depend on this, since GTK sends "query-tooltip" only while the property is on.
    // It comes after the text because setting a text changes the property too.
    gtk_status_icon_set_has_tooltip(icon_.get(), TRUE);
    build_menu();
    g_signal_connect(icon_.get(), "button-press-event", G_CALLBACK(on_button), this);
    g_signal_connect(icon_.get(), "button-release-event", G_CALLBACK(on_button), this);
    g_signal_connect(icon_.get(), "popup-menu", G_CALLBACK(on_popup_menu), this);
    g_signal_connect(icon_.get(), "query-tooltip", G_CALLBACK(on_query_tooltip), this);
    gtk_status_icon_set_visible(icon_.get(), TRUE);
  }

  GtkTray(const GtkTray&) = delete;
  GtkTray& operator=(const GtkTray&) = delete;

  ~GtkTray() override {
    // The timer holds a bare pointer to this object and would fire on freed memory if it outlived
    // it.
    stop_leave_poll();
    g_signal_handlers_disconnect_by_data(icon_.get(), this);
    gtk_status_icon_set_visible(icon_.get(), FALSE);
    // Destroying the menu also destroys its items, whose "activate" handlers point at this tray;
    // dropping our reference alone would not do that if something else still held the menu.
    if (menu_) gtk_widget_destroy(GTK_WIDGET(menu_.get()));
  }

  const std::string& id() const override { return spec_.id; }

  Status set_icon(std::optional<RgbaImage> icon) override {
    if (!icon) {
      gtk_status_icon_set_from_pixbuf(icon_.get(), nullptr);
      return ok();
    }
    // On failure the icon keeps the image it had, since `apply_icon` touches it only after the
    // conversion has worked.
    if (!apply_icon(*icon))
      return fail("the tray cannot show a {}x{} image", icon->width, icon->height);
    return ok();
  }

  Status set_title(std::optional<std::string> title) override {
    gtk_status_icon_set_title(icon_.get(), title ? title->c_str() : "");
    return ok();
  }

  Status set_tooltip(std::string tooltip) override {
    gtk_status_icon_set_tooltip_text(icon_.get(), tooltip.c_str());
    return ok();
  }

 private:
  bool apply_icon(const RgbaImage& image) {
    auto pixbuf = pixbuf_of_rgba(image.pixels, image.width, image.height);
    if (!pixbuf) return false;
    gtk_status_icon_set_from_pixbuf(icon_.get(), pixbuf.get());
    return true;
  }

  void build_menu() {
    // A new GTK widget carries a floating reference. Sinking it makes it a real one that the smart
    // pointer can own and later release.
    menu_ = GObjectPtr<GtkMenu>::adopt(GTK_MENU(g_object_ref_sink(gtk_menu_new())));
    for (const TrayMenuItem& item : spec_.menu) {
      GtkWidget* widget = item.kind == TrayMenuItem::Kind::Separator
                              ? gtk_separator_menu_item_new()
                              : gtk_menu_item_new_with_label(item.text.c_str());
      if (item.kind == TrayMenuItem::Kind::Command) {
        gtk_widget_set_sensitive(widget, item.enabled);
        // The item carries its own copy of the id, freed together with the widget, so the activate
        // handler needs no lookup in the spec.
        g_object_set_data_full(G_OBJECT(widget), "velm-item-id", g_strdup(item.id.c_str()), g_free);
        g_signal_connect(widget, "activate", G_CALLBACK(on_item_activate), this);
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(menu_.get()), widget);
    }
    gtk_widget_show_all(GTK_WIDGET(menu_.get()));
  }

  bool shown() const override { return gtk_status_icon_is_embedded(icon_.get()) != FALSE; }

  // The icon's rectangle in physical screen pixels; empty when no tray host shows it.
  PhysicalRect rect() const {
    GdkRectangle area{};
    // GDK reports the area in logical pixels. With a scale of 2, an icon at (1900, 4) sized 24x24
    // becomes (3800, 8) sized 48x48.
    if (!gtk_status_icon_get_geometry(icon_.get(), nullptr, &area, nullptr)) return {};
    int scale = 1;
    if (GdkDisplay* display = gdk_display_get_default()) {
      if (GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, area.x, area.y)) {
        scale = gdk_monitor_get_scale_factor(monitor);
      }
    }
    return {{area.x * scale, area.y * scale},
            {static_cast<std::uint32_t>(std::max(area.width, 0) * scale),
             static_cast<std::uint32_t>(std::max(area.height, 0) * scale)}};
  }

  void emit(const TrayIconEvent& event) {
    if (spec_.on_icon_event) spec_.on_icon_event(event);
  }

  static gboolean on_button(GtkStatusIcon*, GdkEventButton* event, gpointer self_ptr) {
    auto* self = static_cast<GtkTray*>(self_ptr);
    MouseButton button = button_of(event->button);
    // GDK sends a double click as press, release, press, double press, release, so listeners get
    // the ordinary clicks as well as this event.
    if (event->type == GDK_2BUTTON_PRESS) {
      self->emit(TrayDoubleClick{button, self->rect()});
    } else if (event->type == GDK_BUTTON_PRESS || event->type == GDK_BUTTON_RELEASE) {
      ButtonState state = event->type == GDK_BUTTON_PRESS ? ButtonState::Down : ButtonState::Up;
      self->emit(TrayClick{button, state, self->rect()});
      if (button == MouseButton::Left && state == ButtonState::Down &&
          self->spec_.menu_on_left_click) {
        self->open_menu();
      }
    }
    // FALSE lets the status icon go on with its own handling, which is what raises "popup-menu"
    // for a right click.
    return FALSE;
  }

  static void on_popup_menu(GtkStatusIcon*, guint, guint, gpointer self_ptr) {
    static_cast<GtkTray*>(self_ptr)->open_menu();
  }

  // With a null trigger event GTK uses the event being handled now to place the menu, so this
  // should be called from within an input handler.
  void open_menu() { gtk_menu_popup_at_pointer(menu_.get(), nullptr); }

  static void on_item_activate(GtkMenuItem* item, gpointer self_ptr) {
    auto* self = static_cast<GtkTray*>(self_ptr);
    const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "velm-item-id"));
    if (id != nullptr && self->spec_.on_menu_item) self->spec_.on_menu_item(id);
  }

  // GTK asks for the tooltip whenever the pointer rests or moves over the icon: that is the
  // only hover signal a status icon has. Leaving is noticed by polling the pointer.
  static gboolean on_query_tooltip(GtkStatusIcon*, gint, gint, gboolean, GtkTooltip*,
                                   gpointer self_ptr) {
    auto* self = static_cast<GtkTray*>(self_ptr);
    PhysicalRect rect = self->rect();
    // The first query of a hover means enter and starts the timer; later ones mean move until the
    // timer finds the pointer gone. The rectangle sent is the icon's, not the pointer's position.
    if (self->leave_poll_ == 0) {
      self->emit(TrayPointerEnter{rect});
      self->leave_poll_ = g_timeout_add(kLeavePollMs, on_leave_poll, self);
    } else {
      self->emit(TrayPointerMove{rect});
    }
    return FALSE;  // GTK shows the tooltip text itself
  }

  static gboolean on_leave_poll(gpointer self_ptr) {
    auto* self = static_cast<GtkTray*>(self_ptr);
    PhysicalRect rect = self->rect();
    if (self->pointer_inside(rect)) return G_SOURCE_CONTINUE;
    // Cleared because returning G_SOURCE_REMOVE ends this source: a stale id would make
    // `stop_leave_poll` remove a source that no longer exists, and the next query would count as a
    // move. An icon that has lost its geometry gives an empty rectangle, which ends the hover too.
    self->leave_poll_ = 0;
    self->emit(TrayPointerLeave{rect});
    return G_SOURCE_REMOVE;
  }

  bool pointer_inside(const PhysicalRect& rect) const {
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer == nullptr) return false;
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    int scale = 1;
    if (GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y)) {
      scale = gdk_monitor_get_scale_factor(monitor);
    }
    // Scaled the same way as `rect()`, so that both sides compare in physical pixels. The right
    // and bottom edges are outside: an icon at x 3800 and 48 wide covers 3800 to 3847.
    x *= scale;
    y *= scale;
    return x >= rect.position.x && y >= rect.position.y &&
           x < rect.position.x + static_cast<int>(rect.size.width) &&
           y < rect.position.y + static_cast<int>(rect.size.height);
  }

  void stop_leave_poll() {
    if (leave_poll_ != 0) g_source_remove(leave_poll_);
    leave_poll_ = 0;
  }

  TraySpec spec_;
  GObjectPtr<GtkStatusIcon> icon_;
  GObjectPtr<GtkMenu> menu_;
  guint leave_poll_ = 0;
};

}  // namespace

GtkTrayHost::GtkTrayHost() = default;
GtkTrayHost::~GtkTrayHost() = default;

Result<std::shared_ptr<Tray>> GtkTrayHost::create(TraySpec spec) {
  if (trays_.contains(spec.id)) return fail("tray `{}` already exists", spec.id);
  // Copied before the spec is moved into the tray, because the map key is needed afterwards.
  std::string id = spec.id;
  auto tray = std::make_shared<GtkTray>(std::move(spec));
  trays_.emplace(id, tray);
  return std::shared_ptr<Tray>(tray);
}

std::shared_ptr<Tray> GtkTrayHost::find(std::string_view id) const {
  auto found = trays_.find(id);
  return found == trays_.end() ? nullptr : found->second;
}

}  // namespace velm::shell::gtk
