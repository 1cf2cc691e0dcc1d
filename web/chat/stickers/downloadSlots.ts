interface Waiting {
  start: () => void;
  drop: () => void;
}

/** Runs at most `limit` tasks at once; the others wait first-in first-out. */
export class DownloadSlots {
  private running = 0;
  private readonly queue: Waiting[] = [];

  constructor(private readonly limit: number) {}

  get active(): number {
    return this.running;
  }

  get waiting(): number {
    return this.queue.length;
  }

  /** `whenDropped` answers a queued task that `dropQueued` removes, so no waiter hangs. */
  run<T>(task: () => Promise<T>, whenDropped: () => T): Promise<T> {
    return new Promise<T>((resolve, reject) => {
      const start = () => {
        this.running += 1;
        task()
          .then(resolve, reject)
          .finally(() => {
            this.running -= 1;
            this.queue.shift()?.start();
          });
      };
      if (this.running < this.limit) start();
      else this.queue.push({ start, drop: () => resolve(whenDropped()) });
    });
  }

  dropQueued(): void {
    for (const waiting of this.queue.splice(0)) waiting.drop();
  }
}
