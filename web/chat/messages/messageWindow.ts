import { computed, onScopeDispose, ref, watch } from 'vue';
import type { ChatMessage } from '../../chat-service';

/**
 * Rows rendered at first: the newest ones, a few more than the main window's list shows at once
 * (its rows are 50 px and more); older rows come in steps as the user scrolls up, or at once
 * where these leave the list short, so that opening a long conversation costs what a short one does.
 */
export const MESSAGE_WINDOW_ROWS = 14;
export const MESSAGE_WINDOW_STEP = 40;
/**
 * Rows rendered at most while the user pages through the history: past this many, the rows at
 * the far end from where the user goes leave the page (and come back as the user turns back), so
 * that a history of any length costs the page what its last few screens do.
 */
export const MESSAGE_WINDOW_MAX_ROWS = 120;
/**
 * Rows of one arrival below the window that are mounted at once; a larger batch (a peer's burst
 * reaching a page that fell behind) is mounted this many rows a frame, in order, so that no task
 * of the page mounts them all.
 */
export const MESSAGE_MOUNT_STEP = 20;
/**
 * Rows kept while the list follows its newest row: past this many, as many of the oldest leave
 * the window as arrive below it, so that each arrival costs the page the same whatever came before.
 */
export const MESSAGE_FOLLOW_ROWS = 40;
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

const indexOf = (list: readonly ChatMessage[], id: string): number => (id === '' ? -1 : list.findIndex((message) => message.messageID === id));

/**
 * The rows of a long conversation that are rendered: a window that starts at the newest rows and
 * is pinned to its first message, so rows arriving below never shift what the user reads. Older
 * rows are revealed before history is asked of the server, the newest ones leave while the user
 * pages up and come back as he pages down, and a focused message is brought in wherever it lies.
 */
export function useMessageWindow(options: MessageWindowOptions) {
  const startId = ref('');
  const showAll = ref(false);
  // The window's last row while rows below it are left off the page. Empty: it runs to the mounted end.
  const endId = ref('');
  // The last row mounted; the rows below it are still to come. Empty: every row is mounted.
  const mountedThroughId = ref('');
  let stepFrame: number | null = null;
  // The focused message the window was last taken to.
  let placedFocus = '';

  function cancelStep(): void {
    if (stepFrame !== null) cancelAnimationFrame(stepFrame);
    stepFrame = null;
  }

  watch(options.conversationId, () => {
    startId.value = '';
    showAll.value = false;
    endId.value = '';
    mountedThroughId.value = '';
    placedFocus = '';
    cancelStep();
  });

  // Rows arriving below a user who reads the newest ones push the oldest out of view: past a
  // bound those leave the window (and come back as older rows do), so that a long burst keeps the
  // list, and what each arrival costs to lay out and measure, at a bounded size. They leave as the
  // new ones come, not in one swoop back to the first window's size, which unmounted most of the
  // list in one task.
  function followNewest(list: readonly ChatMessage[], last: number): void {
    if (!options.followsNewest?.() || options.focusedMessageId() !== '') return;
    if (last - start.value + 1 <= MESSAGE_FOLLOW_ROWS) return;
    showAll.value = false;
    startId.value = list[last - MESSAGE_FOLLOW_ROWS + 1]!.messageID;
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

  // One's own message sent while the newest rows are off the page takes the window back to them,
  // where the list then scrolls to show it.
  function returnForOwnMessage(list: readonly ChatMessage[], previousLast: string): void {
    const newest = list[list.length - 1];
    if (endId.value === '' || !newest?.isSelf || newest.messageID === previousLast) return;
    showNewest();
  }

  function mountArrivals(list: readonly ChatMessage[], previous?: readonly ChatMessage[]): void {
    mountBelow(list);
    returnForOwnMessage(list, previous?.[previous.length - 1]?.messageID ?? '');
  }

  function mountBelow(list: readonly ChatMessage[]): void {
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
        mountBelow(options.messages());
      });
    }
  }

  const start = computed(() => {
    const list = options.messages();
    if (showAll.value) return 0;
    const pinned = indexOf(list, startId.value);
    return pinned >= 0 ? pinned : Math.max(0, list.length - MESSAGE_WINDOW_ROWS);
  });

  /** Where the mounted rows end: the rows of an arrival still being mounted are not yet on the page. */
  const mountedEnd = computed(() => {
    const list = options.messages();
    const through = mountedThroughId.value === '' ? -1 : lastIndexOf(list, mountedThroughId.value);
    return through < 0 ? list.length : through + 1;
  });

  // Pages of history coming in above a window at the oldest loaded row push its last rows off.
  const end = computed(() => {
    const pinned = indexOf(options.messages(), endId.value);
    const through = pinned >= start.value ? Math.min(mountedEnd.value, pinned + 1) : mountedEnd.value;
    return showAll.value ? Math.min(through, MESSAGE_WINDOW_MAX_ROWS) : through;
  });

  const visibleMessages = computed(() => {
    const list = options.messages();
    return start.value === 0 && end.value === list.length ? list : list.slice(start.value, end.value);
  });
  const hiddenCount = computed(() => start.value);
  /** Loaded rows below the window, left off the page while the user reads above them. */
  const hiddenBelowCount = computed(() => mountedEnd.value - end.value);

  watch(options.messages, mountArrivals, { immediate: true });
  onScopeDispose(cancelStep, true);

  // A focused message (a search hit, an @ of oneself) outside the window takes the window to it,
  // with some rows above it, once: the user may then page away from it. Every row of an arrival
  // still being mounted is mounted for it.
  watch(
    () => [options.focusedMessageId(), options.messages()] as const,
    ([focused, list]) => {
      if (focused === '') placedFocus = '';
      if (focused === placedFocus) return;
      const at = lastIndexOf(list, focused);
      if (at < 0) return;
      placedFocus = focused;
      if (at >= start.value && at < end.value) return;
      if (at >= mountedEnd.value) {
        mountedThroughId.value = list[list.length - 1]!.messageID;
        cancelStep();
      }
      const first = Math.max(0, at - FOCUS_MARGIN_ROWS);
      showAll.value = false;
      startId.value = list[first]!.messageID;
      endId.value = first + MESSAGE_WINDOW_MAX_ROWS < mountedEnd.value ? list[first + MESSAGE_WINDOW_MAX_ROWS - 1]!.messageID : '';
    },
    { flush: 'sync' },
  );

  // The window keeps its first row when rows are added below or the list is rebuilt around it,
  // and its last row while rows below it are off the page.
  watch(
    () => [visibleMessages.value[0]?.messageID ?? '', visibleMessages.value.at(-1)?.messageID ?? '', hiddenBelowCount.value > 0] as const,
    ([first, last, cutBelow]) => {
      if (!showAll.value && first !== '') startId.value = first;
      endId.value = cutBelow ? last : '';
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
    const first = Math.max(0, start.value - MESSAGE_WINDOW_STEP);
    if (end.value - first > MESSAGE_WINDOW_MAX_ROWS) endId.value = list[first + MESSAGE_WINDOW_MAX_ROWS - 1]!.messageID;
    startId.value = list[first]!.messageID;
    return true;
  }

  /** Brings the loaded rows below the window back in, the oldest rows leaving; false when none are off. */
  function revealNewer(): boolean {
    if (hiddenBelowCount.value === 0) return false;
    const list = options.messages();
    const last = Math.min(mountedEnd.value, end.value + MESSAGE_WINDOW_STEP);
    const first = Math.max(start.value, last - MESSAGE_WINDOW_MAX_ROWS);
    showAll.value = false;
    startId.value = list[first]!.messageID;
    endId.value = last < mountedEnd.value ? list[last - 1]!.messageID : '';
    return true;
  }

  /** Takes the window back to the newest rows, as the list opened. */
  function showNewest(): void {
    if (endId.value === '') return;
    const list = options.messages();
    showAll.value = false;
    endId.value = '';
    startId.value = list[Math.max(0, mountedEnd.value - MESSAGE_WINDOW_ROWS)]?.messageID ?? '';
  }

  return { visibleMessages, hiddenCount, hiddenBelowCount, revealOlder, revealNewer, showNewest };
}
