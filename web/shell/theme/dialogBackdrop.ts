/**
 * Marks the root element with `DIALOG_OPEN_CLASS` while a modal dialog's mask is a child of the
 * body, so that style sheets can blur the view behind it (`.vk-dialog-open .vk-dialog-backdrop`).
 * A selector on the body's children (`body:has(> .mask)`) would say the same, but the desktop web
 * view does not always restyle the view when such a mask comes or goes: the blur then failed to
 * appear, or stayed on the whole window after the dialog closed. A class change on the root is
 * restyled reliably.
 */

export const DIALOG_OPEN_CLASS = 'vk-dialog-open';
export const DIALOG_MASK_SELECTOR = '.chat-dialog-mask, .vk-contact-mask';

function syncDialogClass(doc: Document): void {
  const open = [...doc.body.children].some((child) => child.matches(DIALOG_MASK_SELECTOR));
  doc.documentElement.classList.toggle(DIALOG_OPEN_CLASS, open);
}

/** Follows the body's children from now on; answers the stop. */
export function watchDialogBackdrop(doc: Document = document): () => void {
  if (!doc.body) return () => undefined;
  const observer = new MutationObserver(() => syncDialogClass(doc));
  observer.observe(doc.body, { childList: true });
  syncDialogClass(doc);
  return () => {
    observer.disconnect();
    doc.documentElement.classList.remove(DIALOG_OPEN_CLASS);
  };
}
