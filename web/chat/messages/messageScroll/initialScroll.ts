import { nextTick, toValue, watch, type MaybeRefOrGetter, type Ref } from 'vue';
import type { ChatMessage } from '../../../chat-service';
import type { BottomSticking } from './bottomSticking';
import type { HistoryPaging } from './historyPaging';
import { frame } from './viewportSteps';

const INITIAL_SCROLL_RETRIES = 12;
const SETTLE_DELAY_MS = 90;

export interface InitialScrollInputs
  extends Pick<BottomSticking, 'shouldAutoStickToBottom' | 'isNearBottom' | 'hidePrompt' | 'forceBottom'>,
    Pick<HistoryPaging, 'heldAnchor' | 'dropAnchor' | 'fillViewportWithHistory'> {
  options: {
    loadingMessages: MaybeRefOrGetter<boolean>;
    focusedMessageId: MaybeRefOrGetter<string>;
  };
  conversationId: () => string;
  messages: () => readonly ChatMessage[];
  viewport: () => HTMLElement | null;
  initialScrollPending: Ref<boolean>;
}

/**
 * A conversation opens at its newest row: the scroll down once its rows are there (retried a few
 * frames while the list has no viewport yet), then a check as it settles that it is still there.
 */
export function useInitialScroll(inputs: InitialScrollInputs) {
  const { options, conversationId, messages, viewport, initialScrollPending } = inputs;
  const { shouldAutoStickToBottom, isNearBottom, hidePrompt, forceBottom, heldAnchor, dropAnchor, fillViewportWithHistory } = inputs;
  let initialRetries = 0;
  let settleTimer: ReturnType<typeof setTimeout> | null = null;
  let settleRun = 0;
  let disposed = false;

  async function runInitialScroll(): Promise<void> {
    if (!initialScrollPending.value) return;
    if (conversationId() === '') {
      initialScrollPending.value = false;
      return;
    }
    if (messages().length === 0) {
      if (!toValue(options.loadingMessages)) initialScrollPending.value = false;
      return;
    }
    await nextTick();
    const element = viewport();
    if (!element) {
      if (initialRetries >= INITIAL_SCROLL_RETRIES) {
        initialScrollPending.value = false;
        return;
      }
      initialRetries += 1;
      requestAnimationFrame(() => void runInitialScroll());
      return;
    }
    element.scrollTop = element.scrollHeight;
    await frame();
    element.scrollTop = element.scrollHeight;
    const wasPending = initialScrollPending.value;
    initialScrollPending.value = false;
    shouldAutoStickToBottom.value = true;
    if (wasPending) fillViewportWithHistory();
  }

  function scheduleSettle(): void {
    settleRun += 1;
    const run = settleRun;
    if (settleTimer) clearTimeout(settleTimer);
    const id = conversationId();
    const check = () => {
      if (disposed || run !== settleRun || id !== conversationId()) return;
      if (initialScrollPending.value || toValue(options.loadingMessages) || messages().length === 0) return;
      // A user who has scrolled up to read, or asked for older history, keeps the place.
      if (toValue(options.focusedMessageId) || heldAnchor() || !shouldAutoStickToBottom.value) return;
      // A list already at its newest row has nothing to settle: scrolling it again would only
      // refresh the scrollbars and repaint the list two frames more.
      if (isNearBottom(1)) fillViewportWithHistory();
      else void forceBottom().then(fillViewportWithHistory);
    };
    void frame().then(frame).then(check);
    settleTimer = setTimeout(check, SETTLE_DELAY_MS);
  }

  watch(
    conversationId,
    async (id) => {
      await nextTick();
      shouldAutoStickToBottom.value = true;
      hidePrompt();
      dropAnchor();
      if (id !== '') {
        initialScrollPending.value = true;
        initialRetries = 0;
      }
      void runInitialScroll();
      scheduleSettle();
    },
    { immediate: true },
  );

  watch(
    () => toValue(options.loadingMessages),
    (loading) => {
      if (loading) return;
      void runInitialScroll();
      scheduleSettle();
    },
  );

  function dispose(): void {
    disposed = true;
    if (settleTimer) clearTimeout(settleTimer);
  }

  return { runInitialScroll, dispose };
}
