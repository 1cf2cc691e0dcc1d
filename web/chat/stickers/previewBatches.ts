export const PREVIEW_BATCH_GAP_MS = 48;

/**
 * Runs `work` over the items in batches (each batch together), the first on the next turn of the
 * event loop and each further one `gapMs` after the previous finished; stops once `current` fails.
 */
export function runInBatches<T>(items: readonly T[], size: number, work: (item: T) => Promise<void>, current: () => boolean, gapMs = PREVIEW_BATCH_GAP_MS): void {
  const batches: T[][] = [];
  for (let index = 0; index < items.length; index += size) batches.push(items.slice(index, index + size));
  const runBatch = (index: number) => {
    if (!current() || index >= batches.length) return;
    void Promise.all(batches[index]!.map((item) => work(item).catch(() => undefined))).then(() => {
      if (index + 1 < batches.length) setTimeout(() => runBatch(index + 1), gapMs);
    });
  };
  setTimeout(() => runBatch(0), 0);
}
