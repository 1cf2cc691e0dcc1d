import { existsSync, mkdirSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { ServerState } from './records.js';

export const STATE_FILE_NAME = 'state.json';

/** The server's state in one JSON file of the data folder, written whole and atomically. */
export class StateFile {
  private readonly path: string;

  constructor(readonly dataDir: string) {
    mkdirSync(dataDir, { recursive: true });
    this.path = join(dataDir, STATE_FILE_NAME);
  }

  load(): ServerState | null {
    if (!existsSync(this.path)) return null;
    try {
      const parsed = JSON.parse(readFileSync(this.path, 'utf8')) as ServerState;
      return parsed.version === 1 ? parsed : null;
    } catch {
      return null;
    }
  }

  save(state: ServerState): void {
    const temporary = `${this.path}.tmp`;
    writeFileSync(temporary, JSON.stringify(state, null, 1));
    renameSync(temporary, this.path);
  }
}
