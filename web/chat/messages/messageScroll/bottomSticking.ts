import { nextTick, ref } from 'vue';
import { frame, scrollViewport, TOP_LOAD_THRESHOLD } from './viewportSteps';

export interface BottomStickingInputs {
  viewport: () => HTMLElement | null;
  refreshScrollbars: () => void;
  /** Whether loaded rows below the rendered ones are off the page: the list's end is then not the newest row. */
  newestOffPage: () => boolean;
  /** Puts the newest rows back on the page. */
  showNewest: () => void;
}

/** Whether the list follows its newest row, the scroll down to it, and the prompt for what arrived while it did not. */
export function createBottomSticking({ viewport, refreshScrollbars, newestOffPage, showNewest }: BottomStickingInputs) {
  const shouldAutoStickToBottom = ref(true);
  const showNewMessagePrompt = ref(false);
  const pendingIncomingMessageCount = ref(0);

  function isNearBottom(threshold = TOP_LOAD_THRESHOLD): boolean {
    if (newestOffPage()) return false;
    const element = viewport();
    if (!element) return true;
    return element.scrollHeight - element.scrollTop - element.clientHeight <= threshold;
  }

  function hidePrompt(): void {
    showNewMessagePrompt.value = false;
    pendingIncomingMessageCount.value = 0;
  }

  async function scrollToBottom(behavior: ScrollBehavior = 'auto'): Promise<void> {
    await nextTick();
    refreshScrollbars();
    await frame();
    const element = viewport();
    if (!element) return;
    scrollViewport(element, element.scrollHeight, behavior);
    if (behavior === 'auto') {
      await frame();
      element.scrollTop = element.scrollHeight;
    }
  }

  async function forceBottom(behavior: ScrollBehavior = 'auto'): Promise<void> {
    showNewest();
    await scrollToBottom(behavior);
    const element = viewport();
    if (element && behavior === 'auto') element.scrollTop = element.scrollHeight;
    shouldAutoStickToBottom.value = true;
    hidePrompt();
  }

  function jumpToLatestMessages(): Promise<void> {
    return forceBottom('smooth');
  }

  return { shouldAutoStickToBottom, showNewMessagePrompt, pendingIncomingMessageCount, isNearBottom, hidePrompt, scrollToBottom, forceBottom, jumpToLatestMessages };
}

export type BottomSticking = ReturnType<typeof createBottomSticking>;
