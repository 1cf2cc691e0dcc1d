import { closeSync, existsSync, fsyncSync, mkdirSync, openSync, readFileSync, renameSync, writeSync } from 'node:fs';
import { join } from 'node:path';
import type { ServerState } from './records.js';

export const STATE_FILE_NAME = 'state.json';

/** A state file that cannot be read; it is left as it is for the user to look at. */
export class StateFileError extends Error {
  constructor(
    readonly path: string,
    reason: string,
  ) {
    super(`cannot read the stand-in state ${path}: ${reason}. Move it away, or start with --reset-state for a fresh demo state.`);
  }
}

function isState(value: unknown): value is ServerState {
  if (typeof value !== 'object' || value === null) return false;
  const state = value as Record<string, unknown>;
  return state['version'] === 1 && Array.isArray(state['users']) && Array.isArray(state['sessions']) && Array.isArray(state['uploads']);
}

/** The server's state in one JSON file of the data folder, written whole and atomically. */
export class StateFile {
  readonly path: string;

  constructor(readonly dataDir: string) {
    mkdirSync(dataDir, { recursive: true });
    this.path = join(dataDir, STATE_FILE_NAME);
  }

  /** The saved state, or null when there is none yet; a damaged file throws `StateFileError`. */
  load(): ServerState | null {
    if (!existsSync(this.path)) return null;
    let parsed: unknown;
    try {
      parsed = JSON.parse(readFileSync(this.path, 'utf8'));
    } catch (error) {
      throw new StateFileError(this.path, error instanceof Error ? error.message : String(error));
    }
    if (!isState(parsed)) throw new StateFileError(this.path, 'not a state of this server version');
    return parsed;
  }

  /** Writes a temporary file, flushes it to the disk and renames it over the old one. */
  save(state: ServerState): void {
    const text = JSON.stringify(state, null, 1);
    const temporary = `${this.path}.tmp`;
    const descriptor = openSync(temporary, 'w');
    try {
      writeSync(descriptor, text);
      fsyncSync(descriptor);
    } finally {
      closeSync(descriptor);
    }
    renameSync(temporary, this.path);
  }
}
