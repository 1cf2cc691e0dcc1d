import { nextTick, toValue, watch, type MaybeRefOrGetter, type Ref } from 'vue';
import type { ChatMessage } from '../../../chat-service';
import type { BottomSticking } from './bottomSticking';
import type { HistoryPaging } from './historyPaging';
import { STICK_THRESHOLD } from './viewportSteps';

export interface MessageArrivalsInputs
  extends Pick<BottomSticking, 'shouldAutoStickToBottom' | 'showNewMessagePrompt' | 'pendingIncomingMessageCount' | 'isNearBottom' | 'hidePrompt' | 'forceBottom' | 'jumpToLatestMessages'>,
    Pick<HistoryPaging, 'heldAnchor' | 'dropAnchor' | 'restoreAnchor'> {
  options: { loadingMoreMessages: MaybeRefOrGetter<boolean> };
  conversationId: () => string;
  messages: () => readonly ChatMessage[];
  /** Every loaded message, the rendered ones among them: a message arrives at its end. */
  loadedMessages: () => readonly ChatMessage[];
  initialScrollPending: Readonly<Ref<boolean>>;
  runInitialScroll: () => Promise<void>;
}

/**
 * Rows coming into the shown list: an older page keeps the reading place, one's own new message and
 * a peer's while the list follows its newest row are scrolled to, others are counted in the prompt.
 */
export function watchMessageArrivals(inputs: MessageArrivalsInputs): void {
  const { options, conversationId, messages, loadedMessages, initialScrollPending, runInitialScroll, heldAnchor, dropAnchor, restoreAnchor } = inputs;
  const { shouldAutoStickToBottom, showNewMessagePrompt, pendingIncomingMessageCount, isNearBottom, hidePrompt, forceBottom, jumpToLatestMessages } = inputs;

  watch(
    () => {
      const list = messages();
      const loaded = loadedMessages();
      return [list.length, list[0]?.messageID ?? '', list[list.length - 1]?.messageID ?? '', loaded.length, loaded[loaded.length - 1]?.messageID ?? '', conversationId()] as const;
    },
    async ([length, firstId, lastId, loadedLength, loadedLastId, id], previous) => {
      await nextTick();
      if (initialScrollPending.value) {
        void runInitialScroll();
        return;
      }
      const [oldLength, oldFirstId, oldLastId, oldLoadedLength, oldLoadedLastId, oldId] = previous ?? [0, '', '', 0, '', id];
      if (id !== oldId) {
        dropAnchor();
        hidePrompt();
        return;
      }
      if (heldAnchor()?.conversationId === id && firstId !== oldFirstId) void restoreAnchor();
      // Rows mounted below: a message arriving, a burst mounted a step a frame, or rows below the
      // rendered ones coming back; only an arrival prompts.
      const arrived = loadedLength > oldLoadedLength && loadedLastId !== oldLoadedLastId;
      const mountedBelow = length > oldLength && lastId !== oldLastId;
      if (!(arrived || mountedBelow) || toValue(options.loadingMoreMessages) || length === 0) return;
      const newest = loadedMessages()[loadedLength - 1];
      if (arrived && newest?.isSelf) {
        void jumpToLatestMessages();
      } else if (shouldAutoStickToBottom.value || isNearBottom(STICK_THRESHOLD)) {
        void forceBottom('smooth');
      } else if (arrived) {
        pendingIncomingMessageCount.value += Math.max(1, loadedLength - oldLoadedLength);
        showNewMessagePrompt.value = true;
      }
    },
  );
}
