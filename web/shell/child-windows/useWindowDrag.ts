import type { NativeInvoke } from '../native/invokeNative';

const INTERACTIVE = 'input, textarea, select, button, a, label, .titlebar-actions, .titlebar-action, .field-with-actions, .row';

/** How far in from a scrolling box's edge its scroll bar reaches; overlay scroll bars lie inside the box. */
const SCROLL_BAR_REACH = 14;

const scrolls = (overflow: string) => overflow === 'auto' || overflow === 'scroll';

/** A press on the element's own scroll bar, which scrolls it. */
function onScrollBar(target: HTMLElement, event: MouseEvent): boolean {
  const style = getComputedStyle(target);
  const vertical = scrolls(style.overflowY) && target.scrollHeight > target.clientHeight && event.offsetX >= target.clientWidth - SCROLL_BAR_REACH;
  const horizontal = scrolls(style.overflowX) && target.scrollWidth > target.clientWidth && event.offsetY >= target.clientHeight - SCROLL_BAR_REACH;
  return vertical || horizontal;
}

/**
 * A primary press outside the interactive elements (and off a scroll bar, which scrolls) moves
 * the desktop window through `start`, and selects no text.
 */
export function dragWindowOnPress(start: () => Promise<unknown>, desktop: boolean, extraSelector: string) {
  return (event: MouseEvent): void => {
    if (!desktop || event.button !== 0) return;
    const target = event.target as HTMLElement | null;
    if (target?.closest(`${INTERACTIVE}, ${extraSelector}`)) return;
    if (target && onScrollBar(target, event)) return;
    // The window manager takes the pointer from here on: a text selection begun by this press
    // would never see its release and stay spread over whatever the pointer crossed.
    event.preventDefault();
    void start().catch(() => undefined);
  };
}

/** A primary press outside the interactive elements moves the desktop window. */
export function useWindowDrag(invoke: NativeInvoke, desktop: boolean, extraSelector: string) {
  return dragWindowOnPress(() => invoke('plugin:window|start_dragging'), desktop, extraSelector);
}
