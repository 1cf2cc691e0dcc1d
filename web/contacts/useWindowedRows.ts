import { computed, onBeforeUnmount, onMounted, ref, type Ref } from 'vue';

/** The height shown before the scroll box has been measured (and in layouts without one). */
const UNMEASURED_HEIGHT_PX = 640;
const OVERSCAN_ROWS = 8;

/**
 * Renders only those rows of a long list of fixed-pitch rows (row height plus gap) that lie in or
 * near the scroll box; padding before and after stands for the rows left out, so the scroll range
 * and the scrollbar stay as they would be with every row rendered.
 */
export function useWindowedRows<T>(items: () => readonly T[], pitchPx: number, scrollBox: Ref<HTMLElement | null>) {
  const scrollTop = ref(0);
  const boxHeight = ref(0);
  let observer: ResizeObserver | null = null;

  const range = computed(() => {
    const total = items().length;
    const first = Math.min(total, Math.max(0, Math.floor(scrollTop.value / pitchPx) - OVERSCAN_ROWS));
    const count = Math.ceil((boxHeight.value || UNMEASURED_HEIGHT_PX) / pitchPx) + OVERSCAN_ROWS * 2;
    return { first, last: Math.min(total, first + count), total };
  });
  const visible = computed(() => items().slice(range.value.first, range.value.last));
  // A row left out takes its pitch (its height and the gap after it), before and after alike.
  const padding = computed(() => ({ paddingTop: `${range.value.first * pitchPx}px`, paddingBottom: `${(range.value.total - range.value.last) * pitchPx}px` }));

  function onScroll(): void {
    scrollTop.value = scrollBox.value?.scrollTop ?? 0;
  }

  onMounted(() => {
    const box = scrollBox.value;
    if (!box) return;
    boxHeight.value = box.clientHeight;
    if (typeof ResizeObserver === 'undefined') return;
    observer = new ResizeObserver(() => (boxHeight.value = box.clientHeight));
    observer.observe(box);
  });
  onBeforeUnmount(() => observer?.disconnect());

  return { visible, padding, onScroll };
}
