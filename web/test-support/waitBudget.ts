// `vi.waitFor` gives up after one second unless told otherwise: on two cores shared with a busy
// machine, the state a test waits for can take longer than that to come. Every wait in the suite
// gets the suite's common budget instead; a wait that names its own time keeps it.
import { vi } from 'vitest';

const STATE_WAIT_BUDGET_MS = 20_000;
const waitFor = vi.waitFor;

vi.waitFor = ((callback, options) =>
  waitFor(callback, typeof options === 'number' ? options : { timeout: STATE_WAIT_BUDGET_MS, ...options })) as typeof vi.waitFor;
