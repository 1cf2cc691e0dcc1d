import { nextTick, onBeforeUnmount, onMounted, ref, toValue, watch, type MaybeRefOrGetter } from 'vue';
import type { ChatMessage } from '../../chat-service';
import { createBottomSticking } from './messageScroll/bottomSticking';
import { useHistoryPaging } from './messageScroll/historyPaging';
import { useInitialScroll } from './messageScroll/initialScroll';
import { watchMessageArrivals } from './messageScroll/messageArrivals';
import { createMessageScrollbars } from './messageScroll/messageScrollbars';
import { frame, scrollViewport, STICK_THRESHOLD, TOP_LOAD_THRESHOLD } from './messageScroll/viewportSteps';

export { STICK_THRESHOLD, TOP_LOAD_THRESHOLD } from './messageScroll/viewportSteps';

export interface MessageScrollOptions {
  conversation: MaybeRefOrGetter<{ id: string } | null | undefined>;
  messages: MaybeRefOrGetter<readonly ChatMessage[]>;
  loadingMessages: MaybeRefOrGetter<boolean>;
  loadingMoreMessages: MaybeRefOrGetter<boolean>;
  loadMoreFailed: MaybeRefOrGetter<boolean>;
  messageHistoryFinished: MaybeRefOrGetter<boolean>;
  focusedMessageId: MaybeRefOrGetter<string>;
  searchJumpActive: MaybeRefOrGetter<boolean>;
  searchJumpLocating: MaybeRefOrGetter<boolean>;
  groupSidebarOpen: MaybeRefOrGetter<boolean>;
  noticeVisible: MaybeRefOrGetter<boolean>;
  onLoadMoreMessages: () => void;
}

const LAYOUT_STICK_THRESHOLD = 96;

/** Keeps a message list at its newest message, pages back at its top and keeps the place while it does. */
export function useMessageScroll(options: MessageScrollOptions) {
  const messageScrollRef = ref<HTMLElement | null>(null);
  const messageStackRef = ref<HTMLElement | null>(null);
  const initialScrollPending = ref(false);

  const observers: ResizeObserver[] = [];

  const conversationId = () => toValue(options.conversation)?.id ?? '';
  const messages = () => toValue(options.messages);
  const { viewport, refreshScrollbarsNow, refreshScrollbars, setUpScrollbars, dispose: disposeScrollbars } = createMessageScrollbars({ messageScrollRef, messageStackRef, onScroll });
  const sticking = createBottomSticking({ viewport, refreshScrollbars });
  const paging = useHistoryPaging({ options, conversationId, messages, viewport, initialScrollPending });
  const { runInitialScroll, dispose: disposeInitialScroll } = useInitialScroll({ options, conversationId, messages, viewport, initialScrollPending, ...sticking, ...paging });
  watchMessageArrivals({ options, conversationId, messages, initialScrollPending, runInitialScroll, ...sticking, ...paging });
  const { shouldAutoStickToBottom, showNewMessagePrompt, pendingIncomingMessageCount, isNearBottom, scrollToBottom, forceBottom, jumpToLatestMessages, hidePrompt } = sticking;
  const { canAskForHistory, askForHistory } = paging;

  function onScroll(): void {
    shouldAutoStickToBottom.value = isNearBottom(STICK_THRESHOLD);
    if (shouldAutoStickToBottom.value) hidePrompt();
    const element = viewport();
    if (element && element.scrollTop <= TOP_LOAD_THRESHOLD && canAskForHistory()) askForHistory();
  }

  watch(
    () =>
      [
        conversationId(),
        messages().length,
        toValue(options.loadingMessages),
        toValue(options.loadingMoreMessages),
        toValue(options.groupSidebarOpen),
        toValue(options.noticeVisible),
      ] as const,
    async (current, previous) => {
      const stuck = shouldAutoStickToBottom.value || isNearBottom(LAYOUT_STICK_THRESHOLD);
      await nextTick();
      await frame();
      refreshScrollbars();
      const [id, , , , sidebar, notice] = current;
      const layoutToggled = previous !== undefined && (sidebar !== previous[4] || notice !== previous[5]);
      if (id !== '' && previous !== undefined && id === previous[0] && layoutToggled && stuck) void forceBottom();
    },
  );

  watch(
    () => [toValue(options.focusedMessageId), messages().length, conversationId()] as const,
    async ([focused]) => {
      if (!focused) return;
      await nextTick();
      await frame();
      const element = viewport();
      const row = messageStackRef.value?.querySelector<HTMLElement>(`[data-message-id="${CSS.escape(focused)}"]`);
      if (!element || !row) return;
      const rowBox = row.getBoundingClientRect();
      const viewBox = element.getBoundingClientRect();
      const offset = rowBox.top - viewBox.top - Math.max(24, (viewBox.height - rowBox.height) / 2);
      scrollViewport(element, element.scrollTop + offset, 'smooth');
    },
  );

  function onResize(): void {
    refreshScrollbars();
    if (initialScrollPending.value) {
      requestAnimationFrame(() => void runInitialScroll());
    } else if (conversationId() !== '' && shouldAutoStickToBottom.value) {
      void forceBottom();
    }
  }

  watch(messageScrollRef, (host) => setUpScrollbars(host));
  watch(messageStackRef, () => void runInitialScroll());

  onMounted(() => {
    if (typeof ResizeObserver !== 'undefined') {
      for (const target of [messageStackRef.value, messageScrollRef.value]) {
        if (!target) continue;
        const observer = new ResizeObserver(onResize);
        observer.observe(target);
        observers.push(observer);
      }
    }
    setUpScrollbars(messageScrollRef.value);
    refreshScrollbarsNow();
    shouldAutoStickToBottom.value = isNearBottom(STICK_THRESHOLD);
    if (initialScrollPending.value) void runInitialScroll();
  });

  onBeforeUnmount(() => {
    disposeInitialScroll();
    for (const observer of observers.splice(0)) observer.disconnect();
    disposeScrollbars();
  });

  return {
    messageScrollRef,
    messageStackRef,
    initialScrollPending,
    shouldAutoStickToBottom,
    showNewMessagePrompt,
    pendingIncomingMessageCount,
    scrollToBottom,
    jumpToLatestMessages,
  };
}
