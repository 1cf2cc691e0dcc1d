import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { ManualClock } from '../cloud/clock.js';
import { StateFile } from './state/state-file.js';
import { SAVE_AT_MOST_AFTER_MS, SAVE_DELAY_MS, StandInWorld } from './world.js';

let dataDir: string;

beforeEach(() => {
  dataDir = mkdtempSync(join(tmpdir(), 'velm-world-'));
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  rmSync(dataDir, { recursive: true, force: true });
});

it('saves a run of changes once it pauses, and while it goes on only now and then', () => {
  const world = new StandInWorld({ dataDir, clock: new ManualClock(Date.now()), announce: () => undefined, baseUrl: 'http://127.0.0.1:1' });
  const saves = vi.spyOn(StateFile.prototype, 'save');
  const step = SAVE_DELAY_MS / 2;
  for (let elapsed = 0; elapsed < 1.5 * SAVE_AT_MOST_AFTER_MS; elapsed += step) {
    world.changed();
    vi.advanceTimersByTime(step);
  }
  expect(saves).toHaveBeenCalledTimes(1);
  vi.advanceTimersByTime(SAVE_DELAY_MS);
  expect(saves).toHaveBeenCalledTimes(2);

  world.changed();
  vi.advanceTimersByTime(SAVE_DELAY_MS - 1);
  expect(saves).toHaveBeenCalledTimes(2);
  vi.advanceTimersByTime(1);
  expect(saves).toHaveBeenCalledTimes(3);
});
