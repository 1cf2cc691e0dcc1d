import { nextTick, toValue, watch, type MaybeRefOrGetter, type Ref } from 'vue';
import { frame, scrollViewport } from './viewportSteps';

/** Frames without movement after which a jump's scroll counts as over: it landed, or something stopped it. */
const LANDING_STILL_FRAMES = 3;
/** Frames a jump's scroll may take to begin moving. */
const LANDING_START_FRAMES = 10;

export interface FocusedMessageJumpInputs {
  options: { focusedMessageId: MaybeRefOrGetter<string> };
  conversationId: () => string;
  messages: () => readonly { messageID: string }[];
  messageStackRef: Readonly<Ref<HTMLElement | null>>;
  viewport: () => HTMLElement | null;
  /** A jump takes the reader elsewhere: the place kept for a history page on its way is given up. */
  onJumpStart: () => void;
  /** The jump's scroll is over: the list may page from where it stands. */
  onLanded: () => void;
}

/**
 * The focused message (a search hit, an @ of oneself) scrolled to the middle of the list once its
 * row is there; rows coming and going around it afterwards leave the reader where he scrolled.
 * While the smooth scroll runs the list must not page: a page placed then would set the scroll
 * position, which stops the scroll short of the row.
 */
export function watchFocusedMessageJump(inputs: FocusedMessageJumpInputs): { isLanding: () => boolean } {
  const { options, conversationId, messages, messageStackRef, viewport, onJumpStart, onLanded } = inputs;
  let landingRun = 0;
  let landing = false;

  function followLanding(element: HTMLElement, target: number): void {
    landingRun += 1;
    const run = landingRun;
    landing = true;
    const start = element.scrollTop;
    let last = start;
    let framesSeen = 0;
    let stillFrames = 0;
    const check = () => {
      if (run !== landingRun) return;
      const top = element.scrollTop;
      const end = Math.min(Math.max(0, target), Math.max(0, element.scrollHeight - element.clientHeight));
      framesSeen += 1;
      stillFrames = top === last ? stillFrames + 1 : 0;
      last = top;
      const moved = top !== start;
      const over = Math.abs(top - end) < 1 || (moved ? stillFrames >= LANDING_STILL_FRAMES : framesSeen >= LANDING_START_FRAMES);
      if (!over) {
        requestAnimationFrame(check);
        return;
      }
      landing = false;
      onLanded();
    };
    requestAnimationFrame(check);
  }

  const focusedId = () => toValue(options.focusedMessageId);
  const focusedRendered = () => focusedId() !== '' && messages().some((message) => message.messageID === focusedId());
  // Each source compared on its own: rows changing while the focused one stays on the page are no new jump.
  watch(
    [focusedId, focusedRendered, conversationId],
    async ([focused, rendered]) => {
      if (!focused || !rendered) return;
      onJumpStart();
      await nextTick();
      await frame();
      const element = viewport();
      const row = messageStackRef.value?.querySelector<HTMLElement>(`[data-message-id="${CSS.escape(focused)}"]`);
      if (!element || !row) return;
      const rowBox = row.getBoundingClientRect();
      const viewBox = element.getBoundingClientRect();
      const offset = rowBox.top - viewBox.top - Math.max(24, (viewBox.height - rowBox.height) / 2);
      const target = element.scrollTop + offset;
      scrollViewport(element, target, 'smooth');
      followLanding(element, target);
    },
  );

  return { isLanding: () => landing };
}
