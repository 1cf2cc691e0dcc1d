import { onBeforeUnmount } from 'vue';
import type { NativeInvoke } from '../native/invokeNative';
import { useBodyBackdropPace } from '../theme/useBodyBackdropPace';
import { toast } from '../widgets/toast';

/** The width the register and forgot-password windows keep. */
const ACCOUNT_FORM_WINDOW_WIDTH = 380;

/**
 * The window side of a register or forgot-password form: toasts show above the form while it is
 * open, the page background runs its quicker loop (seen only faintly on the desktop, where the
 * form fills its window), and on the desktop the form's own window comes to the front and keeps
 * a fixed size.
 */
export function useAccountFormWindow(invoke: NativeInvoke, desktop: boolean) {
  useBodyBackdropPace({ veiled: desktop, quickLoop: true });
  onBeforeUnmount(() => toast.setPlacement('bottom-center'));

  async function present(): Promise<void> {
    toast.setPlacement(desktop ? 'top-center' : 'bottom-center');
    if (!desktop) return;
    await invoke('plugin:window|show').catch(() => undefined);
    await invoke('plugin:window|set_focus').catch(() => undefined);
  }

  async function fixSize(height: number, options: { center: boolean }): Promise<void> {
    const size = { width: ACCOUNT_FORM_WINDOW_WIDTH, height };
    try {
      await invoke('plugin:window|set_resizable', { value: false });
      await invoke('plugin:window|set_size', size);
      await invoke('plugin:window|set_min_size', size);
      if (options.center) await invoke('plugin:window|center');
    } catch {
      // Sizing is best effort.
    }
  }

  return { present, fixSize };
}
