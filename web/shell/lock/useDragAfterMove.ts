import type { NativeInvoke } from '../native/invokeNative';

const INTERACTIVE = 'input, textarea, select, button, a, label';
/** How far a held press must travel before it becomes a window drag, so a still click stays a click. */
export const DRAG_AFTER_PX = 4;

/** A primary press outside the interactive elements that then moves drags the desktop window. */
export function useDragAfterMove(invoke: NativeInvoke, desktop: boolean) {
  let pressedAt: { x: number; y: number } | null = null;

  function onPress(event: MouseEvent): void {
    const target = event.target as HTMLElement | null;
    pressedAt = desktop && event.button === 0 && !target?.closest(INTERACTIVE) ? { x: event.screenX, y: event.screenY } : null;
  }

  function onMove(event: MouseEvent): void {
    if (!pressedAt) return;
    if ((event.buttons & 1) === 0) {
      pressedAt = null;
      return;
    }
    if (Math.hypot(event.screenX - pressedAt.x, event.screenY - pressedAt.y) < DRAG_AFTER_PX) return;
    pressedAt = null;
    void invoke('plugin:window|start_dragging').catch(() => undefined);
  }

  const onRelease = (): void => {
    pressedAt = null;
  };

  return { onPress, onMove, onRelease };
}
