import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

const SOURCE = join(import.meta.dirname, 'windowManager.c');

export interface WindowManager {
  stop(): Promise<void>;
}

/**
 * Starts the tests' window manager on the display that the programs will use. The test run
 * itself must be inside tests/desktop/with-display: only then do the programs it starts share
 * its display instead of each getting a bare one of its own.
 */
export async function startWindowManager(): Promise<WindowManager> {
  if (!process.env.VELM_WITH_DISPLAY || !process.env.DISPLAY) {
    throw new Error('run the desktop tests inside tests/desktop/with-display, so that the window manager shares the programs’ display');
  }
  const dir = mkdtempSync(join(tmpdir(), 'velm-window-manager-'));
  const binary = join(dir, 'window-manager');
  execFileSync('cc', ['-std=c11', '-O1', '-o', binary, SOURCE, '-lX11'], { stdio: 'pipe' });
  const child: ChildProcess = spawn(binary, [], { stdio: ['ignore', 'pipe', 'pipe'] });
  const exited = new Promise<void>((done) => child.once('exit', () => done()));
  const errors: string[] = [];
  createInterface({ input: child.stderr! }).on('line', (line) => errors.push(line));
  const ready = await new Promise<boolean>((done) => {
    createInterface({ input: child.stdout! }).once('line', (line) => done(line === 'ready'));
    void exited.then(() => done(false));
  });
  if (!ready) {
    rmSync(dir, { recursive: true, force: true });
    throw new Error(`the window manager did not start: ${errors.join(' ')}`);
  }
  return {
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      await exited;
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
