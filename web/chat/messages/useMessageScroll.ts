import { nextTick, onBeforeUnmount, onMounted, ref, toValue, watch, type MaybeRefOrGetter } from 'vue';
import type { ChatMessage } from '../../chat-service';
import { createBottomSticking } from './messageScroll/bottomSticking';
import { watchFocusedMessageJump } from './messageScroll/focusedMessageJump';
import { useHistoryPaging } from './messageScroll/historyPaging';
import { useInitialScroll } from './messageScroll/initialScroll';
import { useLayoutFollowing } from './messageScroll/layoutFollowing';
import { watchMessageArrivals } from './messageScroll/messageArrivals';
import { createMessageScrollbars } from './messageScroll/messageScrollbars';
import { readingPlaceOf, returnToReadingPlace } from './messageScroll/readingPlace';
import { STICK_THRESHOLD, TOP_LOAD_THRESHOLD } from './messageScroll/viewportSteps';

export { STICK_THRESHOLD, TOP_LOAD_THRESHOLD } from './messageScroll/viewportSteps';

export interface MessageScrollOptions {
  conversation: MaybeRefOrGetter<{ id: string } | null | undefined>;
  messages: MaybeRefOrGetter<readonly ChatMessage[]>;
  /** Every loaded message, where only some are rendered (`messages`): new ones arrive at its end. */
  loadedMessages?: MaybeRefOrGetter<readonly ChatMessage[]>;
  loadingMessages: MaybeRefOrGetter<boolean>;
  loadingMoreMessages: MaybeRefOrGetter<boolean>;
  loadMoreFailed: MaybeRefOrGetter<boolean>;
  messageHistoryFinished: MaybeRefOrGetter<boolean>;
  focusedMessageId: MaybeRefOrGetter<string>;
  groupSidebarOpen: MaybeRefOrGetter<boolean>;
  noticeVisible: MaybeRefOrGetter<boolean>;
  onLoadMoreMessages: () => void;
  /** Loaded rows below the rendered ones, left off the page while the user reads above them. */
  newestOffPage?: () => boolean;
  /** Brings rows below the rendered ones back in (the oldest rendered leaving); false when none are off. */
  onShowNewer?: () => boolean;
  /** Puts the newest rows back on the page. */
  showNewest?: () => void;
}

/** Keeps a message list at its newest message, pages back at its top and keeps the place while it does. */
export function useMessageScroll(options: MessageScrollOptions) {
  const messageScrollRef = ref<HTMLElement | null>(null);
  const messageStackRef = ref<HTMLElement | null>(null);
  const initialScrollPending = ref(false);

  const conversationId = () => toValue(options.conversation)?.id ?? '';
  const messages = () => toValue(options.messages);
  const { viewport, refreshScrollbarsNow, refreshScrollbars, setUpScrollbars, dispose: disposeScrollbars } = createMessageScrollbars({ messageScrollRef, messageStackRef, onScroll });
  const newestOffPage = () => options.newestOffPage?.() === true;
  const sticking = createBottomSticking({ viewport, refreshScrollbars, newestOffPage, showNewest: () => options.showNewest?.() });
  const paging = useHistoryPaging({ options, conversationId, messages, viewport, messageStackRef, initialScrollPending });
  const { runInitialScroll, dispose: disposeInitialScroll } = useInitialScroll({ options, conversationId, messages, viewport, initialScrollPending, ...sticking, ...paging });
  const loadedMessages = () => (options.loadedMessages === undefined ? messages() : toValue(options.loadedMessages));
  watchMessageArrivals({ options, conversationId, messages, loadedMessages, initialScrollPending, runInitialScroll, ...sticking, ...paging });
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
  const jump = watchFocusedMessageJump({ options, conversationId, messages, messageStackRef, viewport, onJumpStart: paging.dropAnchor, onLanded: onScroll });
  const { shouldAutoStickToBottom, showNewMessagePrompt, pendingIncomingMessageCount, isNearBottom, scrollToBottom, jumpToLatestMessages, hidePrompt } = sticking;
  const { canAskForHistory, askForHistory } = paging;

  // The rows below come back as the reader nears the end of the rendered ones; the rows leaving
  // above would move what he reads, so the list is scrolled back to it before it is painted.
  let showingNewer = false;
  async function showNewer(element: HTMLElement): Promise<void> {
    const stack = messageStackRef.value;
    const place = stack ? readingPlaceOf(element, stack) : null;
    if (!options.onShowNewer?.()) return;
    showingNewer = true;
    await nextTick();
    showingNewer = false;
    if (place && stack) returnToReadingPlace(element, stack, place);
    refreshScrollbars();
  }

  function onScroll(): void {
    shouldAutoStickToBottom.value = isNearBottom(STICK_THRESHOLD);
    if (shouldAutoStickToBottom.value) hidePrompt();
    const element = viewport();
    if (!element || jump.isLanding()) return;
    if (element.scrollTop <= TOP_LOAD_THRESHOLD && canAskForHistory()) askForHistory();
    else if (!showingNewer && newestOffPage() && element.scrollHeight - element.scrollTop - element.clientHeight <= TOP_LOAD_THRESHOLD) void showNewer(element);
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
