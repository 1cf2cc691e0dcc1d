import type { NativeInvoke } from '../../shell/native/invokeNative';

/** Elements inside a drag region that keep their own presses. */
const NO_DRAG = 'input, textarea, select, button, a, label, [data-no-drag]';

/** The frameless main window: drag regions and the window controls row. */
export function useHomeWindowFrame(invoke: NativeInvoke, desktop: boolean) {
  function startDrag(event: MouseEvent): void {
    if (!desktop || event.button !== 0) return;
    const target = event.target as HTMLElement | null;
    if (target?.closest(NO_DRAG)) return;
    // The window manager takes the pointer from here on, so a selection begun by this press
    // would never end.
    event.preventDefault();
    void invoke('plugin:window|start_dragging').catch(() => undefined);
  }

  function toggleMaximizeFromDoubleClick(event: MouseEvent): void {
    const target = event.target as HTMLElement | null;
    if (!desktop || target?.closest(NO_DRAG)) return;
    void invoke('plugin:window|toggle_maximize').catch(() => undefined);
  }

  const minimize = () => void invoke('plugin:window|minimize').catch(() => undefined);
  const toggleMaximize = () => void invoke('plugin:window|toggle_maximize').catch(() => undefined);

  return { startDrag, toggleMaximizeFromDoubleClick, minimize, toggleMaximize };
}
