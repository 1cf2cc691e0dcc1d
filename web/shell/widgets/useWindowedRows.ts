import { computed, ref, watch, type Ref } from 'vue';

/** The height shown before the scroll box has been measured (and in layouts without one). */
const UNMEASURED_HEIGHT_PX = 640;
/** Rows kept rendered above and below those in view, by default. */
const OVERSCAN_ROWS = 8;

/**
 * Renders only those rows of a long list of fixed-pitch rows (row height plus gap) that lie in or
 * near the scroll box; padding before and after stands for the rows left out, so the scroll range
 * and the scrollbar stay as they would be with every row rendered.
 *
 * When other content comes before the rows inside the scroll box, pass the element holding the
 * rows as `rowsBox`; the scroll box must then be its offset parent (positioned). A list whose
 * rows are dear to add may keep fewer of them ready around the view (`overscanRows`).
 */
export function useWindowedRows<T>(
  items: () => readonly T[],
  pitchPx: number,
  scrollBox: Ref<HTMLElement | null>,
  rowsBox?: Ref<HTMLElement | null>,
  overscanRows = OVERSCAN_ROWS,
) {
  const scrollTop = ref(0);
  const boxHeight = ref(0);

  const range = computed(() => {
    const total = items().length;
    const first = Math.min(total, Math.max(0, Math.floor(scrollTop.value / pitchPx) - overscanRows));
    const count = Math.ceil((boxHeight.value || UNMEASURED_HEIGHT_PX) / pitchPx) + overscanRows * 2;
    return { first, last: Math.min(total, first + count), total };
  });
  const visible = computed(() => items().slice(range.value.first, range.value.last));
  // A row left out takes its pitch (its height and the gap after it), before and after alike.
  const padding = computed(() => ({ paddingTop: `${range.value.first * pitchPx}px`, paddingBottom: `${(range.value.total - range.value.last) * pitchPx}px` }));

  function onScroll(): void {
    const box = scrollBox.value;
    scrollTop.value = box ? box.scrollTop - (rowsBox?.value?.offsetTop ?? 0) : 0;
  }

  function measure(box: HTMLElement): void {
    onScroll();
    boxHeight.value = box.clientHeight;
  }

  // The scroll box may come and go (an empty list shows something else): measure each one that
  // appears. Where the page can observe sizes, the first measure waits for the observer's first
  // call, made once the page is laid out: read while the new box is being mounted, its offsets
  // would lay out the whole page there and then, and again for the frame.
  watch(
    scrollBox,
    (box, _previous, onCleanup) => {
      if (!box) return;
      if (typeof ResizeObserver === 'undefined') return measure(box);
      const observer = new ResizeObserver(() => measure(box));
      observer.observe(box);
      onCleanup(() => observer.disconnect());
    },
    { immediate: true, flush: 'post' },
  );

  /** The scroll offset that brings the row at `index` to the top of the scroll box. */
  function offsetOf(index: number): number {
    return (rowsBox?.value?.offsetTop ?? 0) + index * pitchPx;
  }

  return { visible, padding, onScroll, offsetOf };
}
