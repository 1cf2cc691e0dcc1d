import { computed, onBeforeUnmount, onMounted, readonly, ref, watch } from 'vue';
import { useViewCovered } from '../../shell/root/viewCovered';

export const IDLE_PHRASES = [
  { title: '挑一个会话，聊点今天的新鲜事', subtitle: '也许下一条消息，会刚好让你今天开心一点。' },
  { title: '点开一个会话，把想说的话发出去', subtitle: '有些有趣的对话，只差你先点开那个头像。' },
  { title: '随便打开一个会话，故事就能继续', subtitle: '今天的灵感、碎碎念和惊喜，都值得被认真发出去。' },
] as const;

export type IdlePhase = 'typing-title' | 'typing-subtitle' | 'hold' | 'deleting-subtitle' | 'deleting-title';

const TYPE_MS = 78;
const DELETE_MS = 34;
const HOLD_MS = 1700;
/** The caret shows for half of its 1 s blink cycle and hides for the other half. */
const CARET_HALF_CYCLE_MS = 500;

/**
 * The idle screen's heading and line, typed and deleted one character at a time, and its
 * blinking caret. Every step repaints part of the window, so the typing and the blink rest
 * while the page is hidden, its window has no focus (a messenger left open in the background),
 * a layer of the root view covers it or the screen is not shown (a conversation is open, and
 * its keys should not share the main thread with these steps), and go on where they stopped on return. The blink is timed here rather than by
 * a CSS animation: the web view runs a CSS animation at its full frame rate, even one that
 * changes twice a second.
 */
export function useIdleTypewriter(shown: () => boolean = () => true) {
  const phrase = ref(0);
  const phase = ref<IdlePhase>('typing-title');
  const titleChars = ref(0);
  const subtitleChars = ref(0);
  const caretShown = ref(true);
  let timer: ReturnType<typeof setTimeout> | null = null;
  let caretTimer: ReturnType<typeof setInterval> | null = null;

  let pendingDelay = TYPE_MS;
  const covered = useViewCovered();
  const outOfSight = computed(() => covered.value || !shown());
  const resting = () => document.visibilityState === 'hidden' || !document.hasFocus() || outOfSight.value;

  function next(delay: number): void {
    if (timer !== null) clearTimeout(timer);
    timer = null;
    pendingDelay = delay;
    if (!resting()) timer = setTimeout(step, delay);
  }

  function rest(): void {
    if (timer !== null) clearTimeout(timer);
    if (caretTimer !== null) clearInterval(caretTimer);
    timer = null;
    caretTimer = null;
    caretShown.value = true;
  }

  function blink(): void {
    if (resting()) rest();
    else caretShown.value = !caretShown.value;
  }

  function wake(): void {
    if (resting()) return;
    if (timer === null) timer = setTimeout(step, pendingDelay);
    if (caretTimer === null) caretTimer = setInterval(blink, CARET_HALF_CYCLE_MS);
  }

  const onVisibility = () => (document.visibilityState === 'hidden' ? rest() : wake());
  watch(outOfSight, (now) => (now ? rest() : wake()));

  function step(): void {
    const current = IDLE_PHRASES[phrase.value]!;
    switch (phase.value) {
      case 'typing-title':
        if (titleChars.value < current.title.length) titleChars.value += 1;
        else phase.value = 'typing-subtitle';
        next(TYPE_MS);
        return;
      case 'typing-subtitle':
        if (subtitleChars.value < current.subtitle.length) {
          subtitleChars.value += 1;
          next(TYPE_MS);
        } else {
          phase.value = 'hold';
          next(HOLD_MS);
        }
        return;
      case 'hold':
        phase.value = 'deleting-subtitle';
        next(DELETE_MS);
        return;
      case 'deleting-subtitle':
        if (subtitleChars.value > 0) subtitleChars.value -= 1;
        else phase.value = 'deleting-title';
        next(DELETE_MS);
        return;
      case 'deleting-title':
        if (titleChars.value > 0) {
          titleChars.value -= 1;
          next(DELETE_MS);
        } else {
          phrase.value = (phrase.value + 1) % IDLE_PHRASES.length;
          phase.value = 'typing-title';
          next(TYPE_MS);
        }
    }
  }

  onMounted(() => {
    window.addEventListener('blur', rest);
    window.addEventListener('focus', wake);
    document.addEventListener('visibilitychange', onVisibility);
    wake();
  });
  onBeforeUnmount(() => {
    window.removeEventListener('blur', rest);
    window.removeEventListener('focus', wake);
    document.removeEventListener('visibilitychange', onVisibility);
    rest();
  });

  const title = computed(() => IDLE_PHRASES[phrase.value]!.title.slice(0, titleChars.value));
  const subtitle = computed(() => IDLE_PHRASES[phrase.value]!.subtitle.slice(0, subtitleChars.value));
  const caretOnTitle = computed(() => phase.value === 'typing-title' || phase.value === 'deleting-title');
  return { title, subtitle, caretOnTitle, caretShown: readonly(caretShown) };
}

export type IdleTypewriter = ReturnType<typeof useIdleTypewriter>;
