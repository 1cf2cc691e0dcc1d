import { computed, onBeforeUnmount, ref, watch, type Ref } from 'vue';
import { clampCardSize, startResizeDrag } from './callOverlayRules';

type Size = { width: number; height: number };

/**
 * The resizable card of a call overlay and the stage inside it: the size the user dragged to
 * (kept within the page and above `minSize`), the card's style while `resizable` holds, and a
 * call of `onStageChange` whenever the stage's box changes or a drag ends.
 */
export function useCallCardFrame(options: { initialSize: Size; minSize: Size; resizable: () => boolean; onStageChange: () => void }) {
  const cardSize = ref<Size>(options.initialSize);
  const stageRef: Ref<HTMLElement | null> = ref(null);
  const cardStyle = computed(() => (options.resizable() ? { width: `${cardSize.value.width}px`, height: `${cardSize.value.height}px` } : {}));
  let stopResize: (() => void) | null = null;
  let stageObserver: ResizeObserver | null = null;

  function onResizeStart(event: PointerEvent): void {
    if (event.button !== 0 || !options.resizable()) return;
    event.preventDefault();
    stopResize?.();
    stopResize = startResizeDrag(
      event,
      cardSize.value,
      (width, height) => (cardSize.value = clampCardSize(width, height, { width: window.innerWidth, height: window.innerHeight }, options.minSize)),
      () => {
        stopResize = null;
        options.onStageChange();
      },
    );
  }

  function endResize(): void {
    stopResize?.();
    stopResize = null;
  }

  watch(stageRef, (element) => {
    stageObserver?.disconnect();
    stageObserver = null;
    if (!element || typeof ResizeObserver === 'undefined') return;
    stageObserver = new ResizeObserver(() => options.onStageChange());
    stageObserver.observe(element);
  });

  onBeforeUnmount(() => {
    endResize();
    stageObserver?.disconnect();
  });

  return { stageRef, cardStyle, onResizeStart, endResize };
}
