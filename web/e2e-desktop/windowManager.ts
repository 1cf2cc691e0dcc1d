import { spawn, type ChildProcess } from 'node:child_process';
import { createInterface } from 'node:readline';

export interface WindowManager {
  stop(): Promise<void>;
}

const READY_LINE = 'velm-window-manager-ready';

/**
 * Starts a window manager (Openbox) on the display that the programs will use, so minimizing,
 * maximizing and raising take effect as on a desktop. The test run itself must be inside
 * tests/desktop/with-display: only then do the programs it starts share its display instead of
 * each getting a bare one of its own.
 */
export async function startWindowManager(): Promise<WindowManager> {
  if (!process.env.VELM_WITH_DISPLAY || !process.env.DISPLAY) {
    throw new Error('run the desktop tests inside tests/desktop/with-display, so that the window manager shares the programs’ display');
  }
  // Openbox runs its start-up command once it manages the screen.
  const child: ChildProcess = spawn('openbox', ['--sm-disable', '--startup', `echo ${READY_LINE}`], { stdio: ['ignore', 'pipe', 'pipe'] });
  const exited = new Promise<void>((done) => child.once('exit', () => done()));
  const errors: string[] = [];
  createInterface({ input: child.stderr! }).on('line', (line) => errors.push(line));
  const ready = await new Promise<boolean>((done) => {
    createInterface({ input: child.stdout! }).on('line', (line) => {
      if (line === READY_LINE) done(true);
    });
    child.once('error', () => done(false));
    void exited.then(() => done(false));
  });
  if (!ready) throw new Error(`the window manager did not start: ${errors.join(' ')}`);
  return {
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      await exited;
    },
  };
}
