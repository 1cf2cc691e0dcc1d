/**
 * A memory cache with a generation number. Every invalidation bumps the generation, and a read
 * that began before it may not store its (older) answer afterwards.
 */
export class GenerationCache<T> {
  private entries = new Map<string, T>();
  private current = 0;

  get generation(): number {
    return this.current;
  }

  get(key: string): T | undefined {
    return this.entries.get(key);
  }

  /** Stores only when no invalidation happened since `generation` was read; answers whether it did. */
  storeIf(generation: number, key: string, value: T): boolean {
    if (generation !== this.current) return false;
    this.entries.set(key, value);
    return true;
  }

  invalidate(key?: string): void {
    this.current += 1;
    if (key === undefined) this.entries.clear();
    else this.entries.delete(key);
  }
}

/** The key of caches that hold a single value. */
export const WHOLE = '';
