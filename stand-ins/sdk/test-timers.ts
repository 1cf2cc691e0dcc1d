import type { SdkTimers } from './timers.js';

interface Due {
  at: number;
  run: () => void;
}

/** A clock that moves only when the test moves it; what falls due runs in order of its time. */
export class ManualTimers implements SdkTimers {
  private current = 0;
  private readonly due = new Set<Due>();

  now(): number {
    return this.current;
  }

  setTimeout(run: () => void, ms: number): unknown {
    const entry = { at: this.current + Math.max(0, ms), run };
    this.due.add(entry);
    return entry;
  }

  clearTimeout(handle: unknown): void {
    this.due.delete(handle as Due);
  }

  /** Moves the clock on by `ms`, running each wait that falls due and letting its work settle. */
  async advance(ms: number): Promise<void> {
    const end = this.current + ms;
    for (;;) {
      await settle();
      const next = [...this.due].filter((entry) => entry.at <= end).sort((a, b) => a.at - b.at)[0];
      if (!next) break;
      this.due.delete(next);
      this.current = next.at;
      next.run();
    }
    this.current = end;
    await settle();
  }
}

/** Lets promise chains and the event batching's zero-delay hand-offs run. */
async function settle(): Promise<void> {
  for (let turn = 0; turn < 20; turn += 1) await new Promise<void>((resolve) => setImmediate(resolve));
}
