import { onBeforeUnmount, ref } from 'vue';

export const STICKER_HOVER_DELAY_MS = 140;

/** Which sticker plays: set 140 ms after the pointer enters, at once on focus, cleared on leaving. */
export function useStickerHover() {
  const hoveredId = ref('');
  let timer: ReturnType<typeof setTimeout> | null = null;

  function cancel(): void {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  }

  function enter(id: string): void {
    cancel();
    timer = setTimeout(() => {
      timer = null;
      hoveredId.value = id;
    }, STICKER_HOVER_DELAY_MS);
  }

  function focus(id: string): void {
    cancel();
    hoveredId.value = id;
  }

  function leave(id: string): void {
    cancel();
    if (hoveredId.value === id) hoveredId.value = '';
  }

  function clear(): void {
    cancel();
    hoveredId.value = '';
  }

  onBeforeUnmount(cancel);
  return { hoveredId, enter, focus, leave, clear };
}
