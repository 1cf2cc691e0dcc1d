import { ref } from 'vue';
import { StorageKeys } from '../../shell/storage/storageKeys';

export const COMPOSER_HEIGHT_SAVE_DELAY_MS = 120;
export const DISABLED_BANNER_EXTRA_PX = 46;

export interface HeightStorage {
  get(key: string): string | null;
  set(key: string, value: string): void;
}

export function clampHeight(value: number, natural: number): number {
  return Math.min(Math.max(value, natural), Math.round(natural * 1.5));
}

/** The stored composer height, restored within [natural, 1.5 × natural]; the natural height otherwise. */
export function restoredHeight(stored: string | null, natural: number): number {
  const parsed = Number.parseInt(stored ?? '', 10);
  return Number.isFinite(parsed) && parsed > 0 ? clampHeight(parsed, natural) : natural;
}

/** The composer block's height: measured once, restored, dragged and saved. */
export function useComposerHeight(block: () => HTMLElement | null, storage: HeightStorage) {
  const height = ref(0);
  let natural = 0;
  let saveTimer: ReturnType<typeof setTimeout> | null = null;
  let drag: { startY: number; startHeight: number } | null = null;
  const dragging = ref(false);

  function measure(): number {
    if (natural > 0) return natural;
    const element = block();
    if (!element) return 0;
    const previous = element.style.height;
    element.style.height = '';
    const measured = Math.round(element.getBoundingClientRect().height);
    element.style.height = previous;
    if (measured > 0) natural = measured;
    return natural;
  }

  function setHeight(value: number): void {
    if (value === height.value) return;
    height.value = value;
    if (value <= 0) return;
    if (saveTimer !== null) clearTimeout(saveTimer);
    saveTimer = setTimeout(() => {
      saveTimer = null;
      storage.set(StorageKeys.uiComposerHeight, String(Math.round(value)));
    }, COMPOSER_HEIGHT_SAVE_DELAY_MS);
  }

  function restore(): void {
    const m = measure();
    if (m <= 0) return;
    setHeight(restoredHeight(storage.get(StorageKeys.uiComposerHeight), m));
  }

  function onMove(event: PointerEvent): void {
    if (!drag) return;
    setHeight(clampHeight(drag.startHeight + (drag.startY - event.clientY), natural));
  }

  function endDrag(): void {
    drag = null;
    dragging.value = false;
    window.removeEventListener('pointermove', onMove);
    window.removeEventListener('pointerup', endDrag);
    window.removeEventListener('pointercancel', endDrag);
  }

  function startDrag(event: PointerEvent, disabled: boolean): void {
    event.preventDefault();
    if (disabled || measure() <= 0) return;
    const rendered = Math.round(block()?.getBoundingClientRect().height ?? 0);
    drag = { startY: event.clientY, startHeight: height.value || rendered || natural };
    dragging.value = true;
    window.addEventListener('pointermove', onMove);
    window.addEventListener('pointerup', endDrag);
    window.addEventListener('pointercancel', endDrag);
  }

  function dispose(): void {
    if (saveTimer !== null) clearTimeout(saveTimer);
    saveTimer = null;
    endDrag();
  }

  return { height, dragging, restore, startDrag, dispose };
}
