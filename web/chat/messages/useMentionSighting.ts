import { computed, onBeforeUnmount, ref, watch, type Ref } from 'vue';
import type { ChatMessage, ConversationAtInfo } from '../../chat-service';

export interface MentionSightingOptions {
  /** The element that holds the message rows. */
  stack: Ref<HTMLElement | null>;
  /** The mention the list offers as a jump. */
  tip: () => ConversationAtInfo | null;
  /** The rows the list draws. */
  messages: () => readonly ChatMessage[];
  /** The rows are drawn but not yet where they will stand (the first scroll is pending). */
  settling: () => boolean;
  onSeen(tip: ConversationAtInfo): void;
}

/** Tells once the row of the offered mention has been on screen: the user has seen it without jumping. */
export function useMentionSighting(options: MentionSightingOptions) {
  const targetId = computed(() => {
    const tip = options.tip();
    const sequence = Number(tip?.sequence ?? 0);
    if (!(sequence > 0)) return '';
    return options.messages().find((message) => message.sequence === sequence)?.messageID ?? '';
  });
  const inView = ref(false);
  let observer: IntersectionObserver | null = null;
  let observed: Element | null = null;

  function disconnect(): void {
    observer?.disconnect();
    observer = null;
    observed = null;
  }

  function observeTarget(): void {
    const id = targetId.value;
    const rows = id === '' ? [] : [...(options.stack.value?.querySelectorAll('[data-message-id]') ?? [])];
    const row = rows.find((candidate) => candidate.getAttribute('data-message-id') === id) ?? null;
    if (row === observed) return;
    disconnect();
    inView.value = false;
    if (!row || typeof IntersectionObserver === 'undefined') return;
    observed = row;
    observer = new IntersectionObserver((entries) => {
      inView.value = entries.some((entry) => entry.isIntersecting && entry.intersectionRatio > 0);
    }, { threshold: [0, 0.5] });
    observer.observe(row);
  }

  // The row may be drawn only later (an older page, rows revealed above): look again after each render of the rows.
  watch([targetId, options.stack, options.messages], observeTarget, { flush: 'post' });
  watch(
    () => inView.value && !options.settling(),
    (seen) => {
      const tip = options.tip();
      if (seen && tip) options.onSeen(tip);
    },
    { flush: 'post' },
  );
  onBeforeUnmount(disconnect);
}
