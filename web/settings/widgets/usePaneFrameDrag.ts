import { dragWindowOnPress } from '../../shell/child-windows/useWindowDrag';

/** Parts of the frame's drag regions that keep their own presses, as paneFrame.css marks them. */
const OWN_PRESSES = '.vk-dropdown, .about-rich, .desktop-window-controls';

/** The settings and about frames: a press on the left bar, the header or the content background moves the popup window. */
export function usePaneFrameDrag(window: { startDragging(): Promise<unknown> }, popupWindow: boolean) {
  return dragWindowOnPress(() => window.startDragging(), popupWindow, OWN_PRESSES);
}
