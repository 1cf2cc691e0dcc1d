import { computed, onScopeDispose, ref, watch } from 'vue';
import type { ChatMessage } from '../../chat-service';

/**
 * Rows rendered at first: the newest ones, more than a tall list shows at once; older rows come in
 * steps as the user scrolls up, so that opening a long conversation costs what a short one does.
 */
export const MESSAGE_WINDOW_ROWS = 20;
export const MESSAGE_WINDOW_STEP = 40;
/**
 * Rows of one arrival below the window that are mounted at once; a larger batch (a peer's burst
 * reaching a page that fell behind) is mounted this many rows a frame, in order, so that no task
 * of the page mounts them all.
 */
export const MESSAGE_MOUNT_STEP = 20;
/** Rows kept while the list follows its newest row: past this many, the oldest leave the window. */
export const MESSAGE_FOLLOW_ROWS = 80;
/** Rows rendered above a focused message that lies outside the window. */
const FOCUS_MARGIN_ROWS = 10;

export interface MessageWindowOptions {
  conversationId: () => string;
  messages: () => readonly ChatMessage[];
  focusedMessageId: () => string;
  /** Whether the user is at the newest row, which arriving rows then push up out of view. */
  followsNewest?: () => boolean;
}

/** The index of a message, looked for from the newest end, where the mounted rows end. */
function lastIndexOf(list: readonly ChatMessage[], id: string): number {
  for (let index = list.length - 1; index >= 0; index -= 1) if (list[index]!.messageID === id) return index;
  return -1;
}

/**
 * The rows of a long conversation that are rendered: a window that starts at the newest rows and
 * is pinned to its first message, so rows arriving below never shift what the user reads. Older
 * rows are revealed before history is asked of the server, and a focused message is always in it.
 */
export function useMessageWindow(options: MessageWindowOptions) {
  const startId = ref('');
  const showAll = ref(false);
  // The last row mounted; the rows below it are still to come. Empty: every row is mounted.
  const mountedThroughId = ref('');
  let stepFrame: number | null = null;

  function cancelStep(): void {
    if (stepFrame !== null) cancelAnimationFrame(stepFrame);
    stepFrame = null;
  }

  watch(options.conversationId, () => {
    startId.value = '';
    showAll.value = false;
    mountedThroughId.value = '';
    cancelStep();
  });

  // Rows arriving below a user who reads the newest ones push the oldest out of view: past a
  // bound those leave the window (and come back as older rows do), so that a long burst keeps the
  // list, and what each arrival costs to lay out and measure, at a bounded size.
  function followNewest(list: readonly ChatMessage[], last: number): void {
    if (!options.followsNewest?.() || options.focusedMessageId() !== '') return;
    if (last - start.value + 1 <= MESSAGE_FOLLOW_ROWS) return;
    showAll.value = false;
    startId.value = list[last - MESSAGE_WINDOW_ROWS + 1]!.messageID;
  }

  // A user at the newest row would see only the newest window of a long batch: the rows above it
  // would leave the window as soon as they were mounted, so they are left for scrolling up.
  function skipToNewestWindow(list: readonly ChatMessage[], through: number): number {
    if (through < 0 || !options.followsNewest?.() || options.focusedMessageId() !== '') return through;
    const firstKept = list.length - MESSAGE_WINDOW_ROWS;
    if (firstKept <= through + 1) return through;
    showAll.value = false;
    startId.value = list[firstKept]!.messageID;
    return firstKept - 1;
  }

  function mountArrivals(): void {
    const list = options.messages();
    const mounted = mountedThroughId.value === '' ? -1 : lastIndexOf(list, mountedThroughId.value);
    const through = skipToNewestWindow(list, mounted);
    if (through < 0 || list.length - (through + 1) <= MESSAGE_MOUNT_STEP) {
      mountedThroughId.value = list[list.length - 1]?.messageID ?? '';
      cancelStep();
      if (through >= 0 && through < list.length - 1) followNewest(list, list.length - 1);
      return;
    }
    mountedThroughId.value = list[through + MESSAGE_MOUNT_STEP]!.messageID;
    followNewest(list, through + MESSAGE_MOUNT_STEP);
    if (stepFrame === null && typeof requestAnimationFrame === 'function') {
      stepFrame = requestAnimationFrame(() => {
        stepFrame = null;
        mountArrivals();
      });
    }
  }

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

  const end = computed(() => {
    const list = options.messages();
    const through = mountedThroughId.value === '' ? -1 : lastIndexOf(list, mountedThroughId.value);
    if (through < 0) return list.length;
    const focused = options.focusedMessageId();
    if (focused !== '' && lastIndexOf(list, focused) > through) return list.length;
    return through + 1;
  });

  const visibleMessages = computed(() => {
    const list = options.messages();
    return start.value === 0 && end.value === list.length ? list : list.slice(start.value, end.value);
  });
  const hiddenCount = computed(() => start.value);

  watch(options.messages, mountArrivals, { immediate: true });
  onScopeDispose(cancelStep, true);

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
