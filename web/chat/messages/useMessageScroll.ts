import { onBeforeUnmount, onMounted, ref, toValue, watch, type MaybeRefOrGetter } from 'vue';
import type { ChatMessage } from '../../chat-service';
import { createBottomSticking } from './messageScroll/bottomSticking';
import { watchFocusedMessageJump } from './messageScroll/focusedMessageJump';
import { useHistoryPaging } from './messageScroll/historyPaging';
import { useInitialScroll } from './messageScroll/initialScroll';
import { useLayoutFollowing } from './messageScroll/layoutFollowing';
import { watchMessageArrivals } from './messageScroll/messageArrivals';
import { createMessageScrollbars } from './messageScroll/messageScrollbars';
import { STICK_THRESHOLD, TOP_LOAD_THRESHOLD } from './messageScroll/viewportSteps';

export { STICK_THRESHOLD, TOP_LOAD_THRESHOLD } from './messageScroll/viewportSteps';

export interface MessageScrollOptions {
  conversation: MaybeRefOrGetter<{ id: string } | null | undefined>;
  messages: MaybeRefOrGetter<readonly ChatMessage[]>;
  loadingMessages: MaybeRefOrGetter<boolean>;
  loadingMoreMessages: MaybeRefOrGetter<boolean>;
  loadMoreFailed: MaybeRefOrGetter<boolean>;
  messageHistoryFinished: MaybeRefOrGetter<boolean>;
  focusedMessageId: MaybeRefOrGetter<string>;
  groupSidebarOpen: MaybeRefOrGetter<boolean>;
  noticeVisible: MaybeRefOrGetter<boolean>;
  onLoadMoreMessages: () => void;
}

/** Keeps a message list at its newest message, pages back at its top and keeps the place while it does. */
export function useMessageScroll(options: MessageScrollOptions) {
  const messageScrollRef = ref<HTMLElement | null>(null);
  const messageStackRef = ref<HTMLElement | null>(null);
  const initialScrollPending = ref(false);

  const conversationId = () => toValue(options.conversation)?.id ?? '';
  const messages = () => toValue(options.messages);
  const { viewport, refreshScrollbarsNow, refreshScrollbars, setUpScrollbars, dispose: disposeScrollbars } = createMessageScrollbars({ messageScrollRef, messageStackRef, onScroll });
  const sticking = createBottomSticking({ viewport, refreshScrollbars });
  const paging = useHistoryPaging({ options, conversationId, messages, viewport, initialScrollPending });
  const { runInitialScroll, dispose: disposeInitialScroll } = useInitialScroll({ options, conversationId, messages, viewport, initialScrollPending, ...sticking, ...paging });
  watchMessageArrivals({ options, conversationId, messages, initialScrollPending, runInitialScroll, ...sticking, ...paging });
  const { observeResizes, dispose: disposeLayoutFollowing } = useLayoutFollowing({
    options,
    conversationId,
    messages,
    messageScrollRef,
    messageStackRef,
    initialScrollPending,
    refreshScrollbars,
    runInitialScroll,
    ...sticking,
  });
  watchFocusedMessageJump({ options, conversationId, messages, messageStackRef, viewport });
  const { shouldAutoStickToBottom, showNewMessagePrompt, pendingIncomingMessageCount, isNearBottom, scrollToBottom, jumpToLatestMessages, hidePrompt } = sticking;
  const { canAskForHistory, askForHistory } = paging;

  function onScroll(): void {
    shouldAutoStickToBottom.value = isNearBottom(STICK_THRESHOLD);
    if (shouldAutoStickToBottom.value) hidePrompt();
    const element = viewport();
    if (element && element.scrollTop <= TOP_LOAD_THRESHOLD && canAskForHistory()) askForHistory();
  }

  watch(messageScrollRef, (host) => setUpScrollbars(host));
  watch(messageStackRef, () => void runInitialScroll());

  onMounted(() => {
    observeResizes();
    setUpScrollbars(messageScrollRef.value);
    refreshScrollbarsNow();
    shouldAutoStickToBottom.value = isNearBottom(STICK_THRESHOLD);
    if (initialScrollPending.value) void runInitialScroll();
  });

  onBeforeUnmount(() => {
    disposeInitialScroll();
    disposeLayoutFollowing();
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
