import { ref } from 'vue';

export const MIN_SPLASH_MS = 1200;
export const SPLASH_FADE_MS = 140;

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export function useSplash(initiallyVisible: boolean) {
  const hint = ref('正在启动...');
  const visible = ref(initiallyVisible);
  const fading = ref(false);

  /** Shows the target once the splash has been up for the minimum, then fades the splash out. */
  async function finishSplash(show: () => void, started: number, minimumMs: number): Promise<void> {
    const remaining = started + minimumMs - Date.now();
    if (remaining > 0) await wait(remaining);
    show();
    fading.value = true;
    await wait(SPLASH_FADE_MS);
    visible.value = false;
    fading.value = false;
  }

  function showAgain(text: string): void {
    hint.value = text;
    visible.value = true;
    fading.value = false;
  }

  return { hint, visible, fading, finishSplash, showAgain };
}

export type Splash = ReturnType<typeof useSplash>;
