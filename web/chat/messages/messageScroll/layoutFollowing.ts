import { nextTick, toValue, watch, type MaybeRefOrGetter, type Ref } from 'vue';
import type { BottomSticking } from './bottomSticking';
import { frame } from './viewportSteps';

const LAYOUT_STICK_THRESHOLD = 96;

export interface LayoutFollowingInputs extends Pick<BottomSticking, 'shouldAutoStickToBottom' | 'isNearBottom' | 'forceBottom'> {
  options: {
    loadingMessages: MaybeRefOrGetter<boolean>;
    loadingMoreMessages: MaybeRefOrGetter<boolean>;
    groupSidebarOpen: MaybeRefOrGetter<boolean>;
    noticeVisible: MaybeRefOrGetter<boolean>;
  };
  conversationId: () => string;
  messages: () => readonly unknown[];
  messageScrollRef: Readonly<Ref<HTMLElement | null>>;
  messageStackRef: Readonly<Ref<HTMLElement | null>>;
  initialScrollPending: Readonly<Ref<boolean>>;
  refreshScrollbars: () => void;
  runInitialScroll: () => Promise<void>;
}

/**
 * The list changing shape (the side bar or the notice toggled, the box or its rows resized): the
 * scrollbars are told, and a list that followed its newest row still shows it afterwards.
 */
export function useLayoutFollowing(inputs: LayoutFollowingInputs) {
  const { options, conversationId, messages, messageScrollRef, messageStackRef, initialScrollPending, refreshScrollbars, runInitialScroll } = inputs;
  const { shouldAutoStickToBottom, isNearBottom, forceBottom } = inputs;
  const observers: ResizeObserver[] = [];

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

  function onResize(): void {
    refreshScrollbars();
    if (initialScrollPending.value) {
      requestAnimationFrame(() => void runInitialScroll());
    } else if (conversationId() !== '' && shouldAutoStickToBottom.value) {
      void forceBottom();
    }
  }

  function observeResizes(): void {
    if (typeof ResizeObserver !== 'undefined') {
      for (const target of [messageStackRef.value, messageScrollRef.value]) {
        if (!target) continue;
        const observer = new ResizeObserver(onResize);
        observer.observe(target);
        observers.push(observer);
      }
    }
  }

  function dispose(): void {
    for (const observer of observers.splice(0)) observer.disconnect();
  }

  return { observeResizes, dispose };
}
