/*
 * Reduces a WebKit context menu to the listed editing actions and tidies the separators around
 * them. trim_context_menu walks the items once, asks keeps_context_menu_action about each entry
 * that is no separator, and collects what must go. Removal waits until the walk is over, because
 * it changes the list being walked.
 */
#include "shell/gtk/context_menu_policy.h"

#include <vector>

namespace velm::shell::gtk {

bool keeps_context_menu_action(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
    case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
    case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
    case WEBKIT_CONTEXT_MENU_ACTION_FONT_MENU:
    case WEBKIT_CONTEXT_MENU_ACTION_BOLD:
    case WEBKIT_CONTEXT_MENU_ACTION_ITALIC:
    case WEBKIT_CONTEXT_MENU_ACTION_UNDERLINE:
    case WEBKIT_CONTEXT_MENU_ACTION_OUTLINE:
      return true;
    // Actions not listed, including custom ones and those a later WebKit adds, are dropped.
    default:
      return false;
  }
}

bool trim_context_menu(WebKitContextMenu* menu) {
  std::vector<WebKitContextMenuItem*> dropped;
  // True once an entry has been kept, so separators before the first kept entry are dropped.
  bool separator_allowed = false;
  WebKitContextMenuItem* pending_separator = nullptr;
  for (GList* node = webkit_context_menu_get_items(menu); node != nullptr; node = node->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(node->data);
    if (webkit_context_menu_item_is_separator(item)) {
      if (!separator_allowed || pending_separator != nullptr) {
        dropped.push_back(item);
      } else {
        // Kept for now; it stays for good only if a kept entry follows. In "Copy, separator,
        // Reload, separator, Paste" the first separator waits here, Reload goes, the second
        // separator is dropped as a neighbour, and Paste confirms the first.
        pending_separator = item;
      }
      continue;
    }
    if (!keeps_context_menu_action(webkit_context_menu_item_get_stock_action(item))) {
      dropped.push_back(item);
      continue;
    }
    separator_allowed = true;
    pending_separator = nullptr;
  }
  // A separator with nothing after it.
  if (pending_separator != nullptr) dropped.push_back(pending_separator);
  for (WebKitContextMenuItem* item : dropped) webkit_context_menu_remove(menu, item);
  return webkit_context_menu_get_n_items(menu) > 0;
}

}  // namespace velm::shell::gtk
