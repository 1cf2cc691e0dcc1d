import { onBeforeUnmount, onMounted, ref } from 'vue';
import { listen, windowOps, WindowEvents } from '../bridge';

/** What drawing the maximise button needs of the calling window. */
export interface WindowStateShell {
  isMaximized(): Promise<boolean>;
  /** Calls the handler whenever the window's size or maximised state changes. */
  onResized(handler: () => void): Promise<() => void>;
}

export const desktopWindowStateShell: WindowStateShell = {
  isMaximized: () => windowOps.isMaximized(),
  async onResized(handler) {
    const unlisten = await listen(WindowEvents.resized, () => handler());
    return () => void unlisten().catch(() => undefined);
  },
};

/** Whether the calling window is maximised, kept current while the component lives. */
export function useWindowMaximized(shell: WindowStateShell | null) {
  const maximized = ref(false);
  let stopListening: (() => void) | null = null;
  let unmounted = false;
  let asked = 0;

  async function refresh(): Promise<void> {
    if (!shell) return;
    const mine = ++asked;
    try {
      const answer = await shell.isMaximized();
      // Answers can cross: only the last question's answer counts.
      if (mine === asked) maximized.value = answer === true;
    } catch {
      // The button keeps the glyph it shows.
    }
  }

  onMounted(async () => {
    if (!shell) return;
    const stop = await shell.onResized(() => void refresh()).catch(() => null);
    if (unmounted) stop?.();
    else stopListening = stop;
    await refresh();
  });

  onBeforeUnmount(() => {
    unmounted = true;
    stopListening?.();
  });

  return { maximized };
}
