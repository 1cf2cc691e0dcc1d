import { getShell, type VelmShell } from '../bridge';

/**
 * The overlay scrollbars move their handles with scroll-driven animations wherever the page offers
 * `ScrollTimeline`. The desktop web view keeps such an animation running while its axis cannot
 * scroll (the horizontal bar of every message list) and, for it, repaints most of the window once
 * a second at rest and again for each animation the library rebuilds when a conversation opens.
 * Without the interface the library places its handles from its own scroll listener. It looks for
 * the interface once, when its module loads, which is after this has run: the views that use it are
 * loaded later.
 */
export function placeScrollbarHandlesByScript(page: Window = window, shell: VelmShell | null = getShell()): void {
  if (shell !== null) Reflect.deleteProperty(page, 'ScrollTimeline');
}
