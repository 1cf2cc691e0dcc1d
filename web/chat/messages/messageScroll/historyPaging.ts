import { nextTick, toValue, watch, type MaybeRefOrGetter, type Ref } from 'vue';
import type { ChatMessage } from '../../../chat-service';
import { readingPlaceOf, returnToReadingPlace, type ReadingPlace } from './readingPlace';
import { frame } from './viewportSteps';

export interface HistoryPagingInputs {
  options: {
    loadingMessages: MaybeRefOrGetter<boolean>;
    loadingMoreMessages: MaybeRefOrGetter<boolean>;
    loadMoreFailed: MaybeRefOrGetter<boolean>;
    messageHistoryFinished: MaybeRefOrGetter<boolean>;
    onLoadMoreMessages: () => void;
  };
  conversationId: () => string;
  messages: () => readonly ChatMessage[];
  viewport: () => HTMLElement | null;
  messageStackRef: Readonly<Ref<HTMLElement | null>>;
  initialScrollPending: Readonly<Ref<boolean>>;
}

/**
 * Where the reader was when older history was asked for, so that the rows it brings in above, and
 * the newest rows leaving below, do not move them: the row in view, or the list's height where
 * none was laid out.
 */
interface HistoryAnchor {
  conversationId: string;
  scrollTop: number;
  scrollHeight: number;
  place: ReadingPlace | null;
}

/** Asking for older history at the top of the list, or while the rows do not fill it, and keeping the reading place when it arrives. */
export function useHistoryPaging({ options, conversationId, messages, viewport, messageStackRef, initialScrollPending }: HistoryPagingInputs) {
  let anchor: HistoryAnchor | null = null;

  const heldAnchor = (): HistoryAnchor | null => anchor;
  const dropAnchor = (): void => {
    anchor = null;
  };

  function canAskForHistory(): boolean {
    return (
      conversationId() !== '' &&
      viewport() !== null &&
      !toValue(options.loadingMessages) &&
      !toValue(options.loadingMoreMessages) &&
      !toValue(options.loadMoreFailed) &&
      !toValue(options.messageHistoryFinished) &&
      !(anchor && anchor.conversationId === conversationId())
    );
  }

  function askForHistory(): void {
    const element = viewport()!;
    const stack = messageStackRef.value;
    const place = stack ? readingPlaceOf(element, stack) : null;
    anchor = { conversationId: conversationId(), scrollTop: element.scrollTop, scrollHeight: element.scrollHeight, place };
    options.onLoadMoreMessages();
  }

  /** A page too short to scroll can never reach the top by scrolling, so it asks for the next page itself. */
  function fillViewportWithHistory(): void {
    const element = viewport();
    if (!element || initialScrollPending.value || messages().length === 0) return;
    if (element.scrollHeight > element.clientHeight + 1) return;
    if (canAskForHistory()) askForHistory();
  }

  async function restoreAnchor(): Promise<void> {
    const held = anchor;
    if (!held || held.conversationId !== conversationId()) return;
    await nextTick();
    await frame();
    // Given up meanwhile (a jump took the reader elsewhere) or already put back by another call.
    if (anchor !== held) return;
    anchor = null;
    const element = viewport();
    if (!element) return;
    const stack = messageStackRef.value;
    if (!(held.place && stack && returnToReadingPlace(element, stack, held.place))) element.scrollTop = element.scrollHeight - held.scrollHeight + held.scrollTop;
    fillViewportWithHistory();
  }

  watch(
    () => toValue(options.loadingMoreMessages),
    (loadingMore) => {
      if (!loadingMore && anchor) void restoreAnchor();
    },
  );

  return { heldAnchor, dropAnchor, canAskForHistory, askForHistory, fillViewportWithHistory, restoreAnchor };
}

export type HistoryPaging = ReturnType<typeof useHistoryPaging>;
