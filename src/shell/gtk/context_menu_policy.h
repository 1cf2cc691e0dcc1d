#pragma once

#include <webkit2/webkit2.h>

namespace velm::shell::gtk {

// The web view's own context menu keeps only the clipboard, selection and text-editing
// entries; the page draws every other menu itself. Reload, opening in a new window and saving
// are gone: they would leave the page's listeners behind or bypass its downloads.
bool keeps_context_menu_action(WebKitContextMenuAction action);

// Drops the other entries, and the separators left at an end or next to each other. Answers
// whether anything is left to show.
bool trim_context_menu(WebKitContextMenu* menu);

}  // namespace velm::shell::gtk
