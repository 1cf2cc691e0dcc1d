/** A page that draws no frame (a hidden window, one in the tray) still gets the latest value after this long. */
export const UNDRAWN_PAGE_WAIT_MS = 100;

export interface LatestOnceAFrame<T> {
  /** Keeps `value` in place of the one waiting, to be handed on at the page's next frame. */
  push(value: T): void;
  /** Forgets the value waiting, if any. */
  drop(): void;
}

/**
 * Hands on only the latest of the values pushed before the page's next frame, just before that
 * frame is drawn, so a frame shows it and no work is spent on values it would never show.
 */
export function latestOnceAFrame<T>(deliver: (value: T) => void): LatestOnceAFrame<T> {
  let waiting: { value: T } | null = null;
  let frameRequest: number | null = null;
  let fallback: ReturnType<typeof setTimeout> | null = null;

  function stopWaiting(): void {
    if (frameRequest !== null) cancelAnimationFrame(frameRequest);
    if (fallback !== null) clearTimeout(fallback);
    frameRequest = null;
    fallback = null;
  }

  function handOn(): void {
    stopWaiting();
    const latest = waiting;
    waiting = null;
    if (latest) deliver(latest.value);
  }

  return {
    push(value) {
      const scheduled = waiting !== null;
      waiting = { value };
      if (scheduled) return;
      if (typeof requestAnimationFrame === 'function') frameRequest = requestAnimationFrame(handOn);
      fallback = setTimeout(handOn, UNDRAWN_PAGE_WAIT_MS);
    },
    drop() {
      stopWaiting();
      waiting = null;
    },
  };
}
