/** A page that draws no frame (a hidden window, one in the tray) still gets the latest value after this long. */
export const UNDRAWN_PAGE_WAIT_MS = 100;

export interface LatestOnceAFrame<T> {
  /** Keeps `value` in place of the one waiting, to be handed on at the page's next frame. */
  push(value: T): void;
  /** Forgets the value waiting, if any. */
  drop(): void;
}

/** Hand-offs that wait for the page's next frame, run there in one callback. */
export interface FrameHandOffs {
  atNextFrame(handOn: () => void): void;
  notAtNextFrame(handOn: () => void): void;
}

/**
 * Runs the hand-offs due at the next frame, of every kind of value, in one callback: the views then
 * update once for a frame's list push and total together, not once for each. One that throws keeps
 * none of the others from running, and its error is thrown after them.
 */
export function frameHandOffs(): FrameHandOffs {
  const due = new Set<() => void>();
  let frameRequest: number | null = null;
  let fallback: ReturnType<typeof setTimeout> | null = null;

  function stopWaiting(): void {
    if (frameRequest !== null) cancelAnimationFrame(frameRequest);
    if (fallback !== null) clearTimeout(fallback);
    frameRequest = null;
    fallback = null;
  }

  function runDue(): void {
    stopWaiting();
    const running = [...due];
    due.clear();
    let failure: { error: unknown } | null = null;
    for (const handOn of running) {
      try {
        handOn();
      } catch (error) {
        failure ??= { error };
      }
    }
    if (failure) throw failure.error;
  }

  return {
    atNextFrame(handOn) {
      due.add(handOn);
      if (frameRequest === null && typeof requestAnimationFrame === 'function') frameRequest = requestAnimationFrame(runDue);
      fallback ??= setTimeout(runDue, UNDRAWN_PAGE_WAIT_MS);
    },
    notAtNextFrame(handOn) {
      due.delete(handOn);
      if (due.size === 0) stopWaiting();
    },
  };
}

/**
 * Hands on only the latest of the values pushed before the page's next frame, just before that
 * frame is drawn, so a frame shows it and no work is spent on values it would never show.
 */
export function latestOnceAFrame<T>(deliver: (value: T) => void, { atNextFrame, notAtNextFrame }: FrameHandOffs = frameHandOffs()): LatestOnceAFrame<T> {
  let waiting: { value: T } | null = null;

  function handOn(): void {
    const latest = waiting;
    waiting = null;
    if (latest) deliver(latest.value);
  }

  return {
    push(value) {
      waiting = { value };
      atNextFrame(handOn);
    },
    drop() {
      notAtNextFrame(handOn);
      waiting = null;
    },
  };
}
