import { nextTick, onBeforeUnmount, onMounted, ref, watch, type Ref, type WatchSource } from 'vue';

/** The link card's width: near the text's when the text is wide, else 1.8 times it, within the row's column. */
export function computeCardWidth(columnWidth: number, textWidth: number): number | null {
  if (columnWidth <= 0) return null;
  const text = Math.max(1, textWidth);
  const target = text > columnWidth * 0.4 ? text : text * 1.8;
  return Math.max(1, Math.round(Math.min(target, columnWidth)));
}

export function useCardWidth(
  bubbleRef: Ref<HTMLElement | null>,
  textRef: Ref<HTMLElement | null>,
  cardShown: Ref<boolean>,
  triggers: WatchSource[],
): Ref<number | null> {
  const width = ref<number | null>(null);
  let observer: ResizeObserver | null = null;

  function measure(): void {
    const bubble = bubbleRef.value;
    const text = textRef.value;
    if (!cardShown.value || !bubble || !text) {
      width.value = null;
      return;
    }
    const column = bubble.closest<HTMLElement>('.message-main') ?? bubble.parentElement;
    const columnWidth = column?.clientWidth ?? 0;
    const textWidth = Math.max(Math.ceil(text.getBoundingClientRect().width), Math.ceil(text.scrollWidth), 1);
    width.value = computeCardWidth(columnWidth, textWidth);
  }

  // Only a bubble that shows a card watches its sizes: a list mounts many bubbles, few with cards.
  function watchSizes(shown: boolean): void {
    observer?.disconnect();
    observer = null;
    if (!shown || typeof ResizeObserver === 'undefined') return;
    observer = new ResizeObserver(() => measure());
    for (const element of [bubbleRef.value, textRef.value, bubbleRef.value?.closest('.message-main')]) {
      if (element) observer.observe(element);
    }
  }

  const remeasure = () => void nextTick(measure);
  let mounted = false;
  watch([cardShown, ...triggers], remeasure);
  watch(cardShown, (shown) => {
    if (mounted) watchSizes(shown);
  });
  onMounted(() => {
    mounted = true;
    if (cardShown.value) remeasure();
    watchSizes(cardShown.value);
  });
  onBeforeUnmount(() => {
    mounted = false;
    observer?.disconnect();
  });
  return width;
}
