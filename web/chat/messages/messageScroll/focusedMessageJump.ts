import { nextTick, toValue, watch, type MaybeRefOrGetter, type Ref } from 'vue';
import { frame, scrollViewport } from './viewportSteps';

export interface FocusedMessageJumpInputs {
  options: { focusedMessageId: MaybeRefOrGetter<string> };
  conversationId: () => string;
  messages: () => readonly { messageID: string }[];
  messageStackRef: Readonly<Ref<HTMLElement | null>>;
  viewport: () => HTMLElement | null;
}

/**
 * The focused message (a search hit, an @ of oneself) scrolled to the middle of the list once its
 * row is there; rows coming and going around it afterwards leave the reader where he scrolled.
 */
export function watchFocusedMessageJump({ options, conversationId, messages, messageStackRef, viewport }: FocusedMessageJumpInputs): void {
  watch(
    () => {
      const focused = toValue(options.focusedMessageId);
      return [focused, focused !== '' && messages().some((message) => message.messageID === focused), conversationId()] as const;
    },
    async ([focused, rendered]) => {
      if (!focused || !rendered) return;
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
}
