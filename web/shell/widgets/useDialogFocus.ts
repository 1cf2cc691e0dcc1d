import { nextTick, onScopeDispose, watch, type Ref } from 'vue';

/** Where the caret goes in a text field that takes the focus: left as the browser puts it, after the text, or over all of it. */
export type DialogCaret = 'keep' | 'end' | 'select';

type FocusTarget = HTMLElement & Partial<Pick<HTMLInputElement, 'select' | 'setSelectionRange' | 'value'>>;

/** The box the dialog's focus stays in: the field's `role="dialog"` box, else its outermost box in the page. */
function dialogBox(field: HTMLElement): HTMLElement {
  const dialog = field.closest<HTMLElement>('[role="dialog"]');
  if (dialog) return dialog;
  let box = field;
  while (box.parentElement && box.parentElement !== document.body) box = box.parentElement;
  return box;
}

function placeCaret(field: FocusTarget, caret: DialogCaret): void {
  if (caret === 'select') field.select?.();
  else if (caret === 'end' && typeof field.value === 'string') field.setSelectionRange?.(field.value.length, field.value.length);
}

/**
 * Moves the keyboard focus to `first` (the dialog's first field) each time `open` turns true, so
 * that the user's first keys land in the dialog, and hands it back to the element that had it
 * when the dialog closes, as long as that element is still in the page.
 *
 * The field is focused once it is in the page: right after the render that shows it, or later,
 * when it appears only after a load. A field that goes away and comes back while the dialog is
 * open takes the focus again.
 *
 * The focus is handed back only from inside the dialog (see `dialogBox`) or from nowhere: a
 * dialog inside another one that closes with it must not pull the focus back from where the
 * outer dialog has just put it.
 */
export function useDialogFocus(open: () => boolean, first: Readonly<Ref<HTMLElement | null>>, caret: DialogCaret = 'keep'): void {
  let returnTo: HTMLElement | null = null;
  let focused = false;
  let inside: HTMLElement | null = null;

  function focusIsOurs(): boolean {
    const active = document.activeElement;
    return active === null || active === document.body || (inside !== null && inside.contains(active));
  }

  function giveBack(): void {
    const target = returnTo;
    returnTo = null;
    if (target?.isConnected && focusIsOurs()) target.focus();
    inside = null;
  }

  // Synchronous, so the opener is noted before the dialog's render moves anything, and the focus
  // goes back while the dialog's field still holds it.
  watch(
    open,
    (now) => {
      focused = false;
      if (now) returnTo = document.activeElement instanceof HTMLElement ? document.activeElement : null;
      else giveBack();
    },
    { immediate: true, flush: 'sync' },
  );

  function take(field: HTMLElement): void {
    if (!open() || first.value !== field || !field.isConnected) return;
    inside = dialogBox(field);
    field.focus();
    placeCaret(field, caret);
  }

  watch(
    () => [open(), first.value] as const,
    ([now, field]) => {
      if (field === null) focused = false;
      if (!now || field === null || focused) return;
      focused = true;
      // After the whole render: a `v-model` writes the field's text only at its end.
      void nextTick(() => take(field));
    },
    { immediate: true, flush: 'post' },
  );

  onScopeDispose(() => {
    if (open()) giveBack();
  });
}
