import { nextTick, onBeforeUnmount, watch, type Ref } from 'vue';

/**
 * Moves the keyboard focus to `first` (the dialog's first field) each time `open` turns true, so
 * that the user's first keys land in the dialog, and hands it back to the element that had it
 * when the dialog closes, as long as that element is still in the page.
 */
export function useDialogFocus(open: () => boolean, first: Ref<HTMLElement | null>): void {
  let returnTo: HTMLElement | null = null;

  function giveBack(): void {
    const target = returnTo;
    returnTo = null;
    if (target?.isConnected) target.focus();
  }

  watch(
    open,
    async (now) => {
      if (!now) {
        giveBack();
        return;
      }
      returnTo = document.activeElement instanceof HTMLElement ? document.activeElement : null;
      await nextTick();
      first.value?.focus();
    },
    { immediate: true },
  );
  onBeforeUnmount(() => {
    if (open()) giveBack();
  });
}
