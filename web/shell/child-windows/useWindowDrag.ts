import type { NativeInvoke } from '../native/invokeNative';

const INTERACTIVE = 'input, textarea, select, button, a, label, .titlebar-actions, .titlebar-action, .field-with-actions, .row';

/** A primary press outside the interactive elements moves the desktop window. */
export function useWindowDrag(invoke: NativeInvoke, desktop: boolean, extraSelector: string) {
  return (event: MouseEvent): void => {
    if (!desktop || event.button !== 0) return;
    const target = event.target as HTMLElement | null;
    if (target?.closest(`${INTERACTIVE}, ${extraSelector}`)) return;
    void invoke('plugin:window|start_dragging').catch(() => undefined);
  };
}
