import { vi } from 'vitest';

/**
 * Replaces `ResizeObserver` with one the test drives: `report()` calls the last observer's
 * callback as a laid-out page would, and does nothing once that observer is disconnected.
 */
export function stubResizeObserver(): { report: () => void } {
  let callback: (() => void) | null = null;
  vi.stubGlobal(
    'ResizeObserver',
    class {
      constructor(observed: () => void) {
        callback = observed;
      }
      observe(): void {}
      disconnect(): void {
        callback = null;
      }
    },
  );
  return { report: () => callback?.() };
}
