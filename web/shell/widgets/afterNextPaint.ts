/** A page that paints no frames (a hidden window) still gets on after this long. */
const HIDDEN_PAGE_WAIT_MS = 200;

/**
 * Resolves in a task after the page's next frame, so that work started then stays out of that
 * frame; on a page that paints none, after a short wait.
 */
export function afterNextPaint(): Promise<void> {
  return new Promise((done) => {
    const fallback = setTimeout(done, HIDDEN_PAGE_WAIT_MS);
    if (typeof requestAnimationFrame !== 'function') return;
    requestAnimationFrame(() =>
      setTimeout(() => {
        clearTimeout(fallback);
        done();
      }, 0),
    );
  });
}

let sharedPaint: Promise<void> | null = null;

/**
 * `afterNextPaint`, one wait for every caller until the paint: they all go on in the same step, so
 * that reads they start then can be shared (see the chat service's reads asked in one go).
 */
export function afterNextPaintTogether(): Promise<void> {
  sharedPaint ??= afterNextPaint().then(() => {
    sharedPaint = null;
  });
  return sharedPaint;
}
