import { computed, ref, watch } from 'vue';
import type { ChatMessage } from '../../chat-service';

/** Rows rendered at first: the newest ones; older rows come in steps as the user scrolls up. */
export const MESSAGE_WINDOW_ROWS = 40;
export const MESSAGE_WINDOW_STEP = 40;
/** Rows rendered above a focused message that lies outside the window. */
const FOCUS_MARGIN_ROWS = 10;

export interface MessageWindowOptions {
  conversationId: () => string;
  messages: () => readonly ChatMessage[];
  focusedMessageId: () => string;
}

/**
 * The rows of a long conversation that are rendered: a window that starts at the newest rows and
 * is pinned to its first message, so rows arriving below never shift what the user reads. Older
 * rows are revealed before history is asked of the server, and a focused message is always in it.
 */
export function useMessageWindow(options: MessageWindowOptions) {
  const startId = ref('');
  const showAll = ref(false);

  watch(options.conversationId, () => {
    startId.value = '';
    showAll.value = false;
  });

  const start = computed(() => {
    const list = options.messages();
    if (showAll.value) return 0;
    const pinned = startId.value === '' ? -1 : list.findIndex((message) => message.messageID === startId.value);
    let index = pinned >= 0 ? pinned : Math.max(0, list.length - MESSAGE_WINDOW_ROWS);
    const focused = options.focusedMessageId();
    if (focused !== '') {
      const at = list.findIndex((message) => message.messageID === focused);
      if (at >= 0 && at < index) index = Math.max(0, at - FOCUS_MARGIN_ROWS);
    }
    return index;
  });

  const visibleMessages = computed(() => {
    const list = options.messages();
    return start.value === 0 ? list : list.slice(start.value);
  });
  const hiddenCount = computed(() => start.value);

  // The window keeps its first row when rows are added below or the list is rebuilt around it.
  watch(
    () => visibleMessages.value[0]?.messageID ?? '',
    (id) => {
      if (!showAll.value && id !== '') startId.value = id;
    },
    { immediate: true },
  );

  /** Brings older loaded rows in; false when all are shown, and history pages then show whole. */
  function revealOlder(): boolean {
    const list = options.messages();
    if (start.value === 0) {
      showAll.value = true;
      return false;
    }
    startId.value = list[Math.max(0, start.value - MESSAGE_WINDOW_STEP)]?.messageID ?? '';
    return true;
  }

  return { visibleMessages, hiddenCount, revealOlder };
}
