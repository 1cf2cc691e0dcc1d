#pragma once

#include <optional>

#include <gtk/gtk.h>

#include "shell/window_config.h"

namespace velm::shell::gtk {

// The title-bar abilities the window manager offers, as the list of what it may do: some
// window managers ignore the "all but these" form of the hint. None when it may do everything.
std::optional<GdkWMFunction> wm_functions(const WindowConfig& config);

// A "realize" handler setting the functions given as the handler's data. It runs after the
// window's own realize, which would otherwise set the functions for closing.
void apply_wm_functions(GtkWidget* window, gpointer functions);

}  // namespace velm::shell::gtk
