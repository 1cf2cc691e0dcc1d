import { onBeforeUnmount, watch, type WatchSource } from 'vue';

interface EscapeLayer {
  onEscape: () => void;
}

// Open dialogs, the most recently opened last: only that one takes Escape.
const openLayers: EscapeLayer[] = [];

function onKeydown(event: KeyboardEvent): void {
  const top = openLayers.at(-1);
  if (!top || event.key !== 'Escape' || event.isComposing || event.defaultPrevented) return;
  event.preventDefault();
  top.onEscape();
}

function push(layer: EscapeLayer): void {
  if (openLayers.length === 0) window.addEventListener('keydown', onKeydown);
  openLayers.push(layer);
}

function remove(layer: EscapeLayer): void {
  const index = openLayers.indexOf(layer);
  if (index >= 0) openLayers.splice(index, 1);
  if (openLayers.length === 0) window.removeEventListener('keydown', onKeydown);
}

/**
 * While `active` holds: Escape (not during an input-method composition) calls `onEscape` with its
 * default prevented, when this is the most recently opened of the dialogs that use it; and, when
 * `lockScroll` is set, the page behind cannot scroll.
 */
export function useModalKeys(active: WatchSource<boolean>, onEscape: () => void, options: { lockScroll?: boolean } = {}): void {
  const layer: EscapeLayer = { onEscape };
  let attached = false;
  let previousOverflow = '';

  function attach(on: boolean): void {
    if (on === attached) return;
    attached = on;
    if (on) {
      push(layer);
      if (options.lockScroll) {
        previousOverflow = document.body.style.overflow;
        document.body.style.overflow = 'hidden';
      }
      return;
    }
    remove(layer);
    if (options.lockScroll) document.body.style.overflow = previousOverflow;
  }

  watch(active, (on) => attach(on), { immediate: true });
  onBeforeUnmount(() => attach(false));
}
