import { onBeforeUnmount, watch, type WatchSource } from 'vue';

/**
 * While `active` holds: Escape (not during an input-method composition) calls `onEscape` with its
 * default prevented, and, when `lockScroll` is set, the page behind cannot scroll.
 */
export function useModalKeys(active: WatchSource<boolean>, onEscape: () => void, options: { lockScroll?: boolean } = {}): void {
  let attached = false;
  let previousOverflow = '';

  function onKeydown(event: KeyboardEvent): void {
    if (event.key !== 'Escape' || event.isComposing) return;
    event.preventDefault();
    onEscape();
  }

  function attach(on: boolean): void {
    if (on === attached) return;
    attached = on;
    if (on) {
      window.addEventListener('keydown', onKeydown);
      if (options.lockScroll) {
        previousOverflow = document.body.style.overflow;
        document.body.style.overflow = 'hidden';
      }
      return;
    }
    window.removeEventListener('keydown', onKeydown);
    if (options.lockScroll) document.body.style.overflow = previousOverflow;
  }

  watch(active, (on) => attach(on), { immediate: true });
  onBeforeUnmount(() => attach(false));
}
