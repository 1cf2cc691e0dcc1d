import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startTestServer, type TestServer } from '../../stand-ins/server/test-support';
import { delay, DesktopProgram, type StartOptions } from './desktopProgram';

/** The port of the business API in the runtime configuration compiled into the program. */
export const COMPILED_API_PORT = 8787;
export const SHOTS = join(tmpdir(), 'velm-e2e', 'desktop');
/** The program's identifier, which names its data folder. */
const APP_IDENTIFIER = 'com.velm.messenger.app';
const APP_ORIGIN = 'velm://localhost';
const PORT_WAIT_MS = 10 * 60_000;

/**
 * The stand-in server where the compiled configuration expects it. Another run holding the port
 * (a second test file, the demo) is waited for rather than shared.
 */
export async function startCompiledStandIn(): Promise<TestServer> {
  const until = Date.now() + PORT_WAIT_MS;
  let told = false;
  for (;;) {
    const dataDir = mkdtempSync(join(tmpdir(), 'velm-desktop-stand-in-'));
    try {
      return await startTestServer(dataDir, COMPILED_API_PORT);
    } catch (error) {
      rmSync(dataDir, { recursive: true, force: true });
      if ((error as NodeJS.ErrnoException).code !== 'EADDRINUSE' || Date.now() > until) throw error;
      if (!told) console.warn(`port ${COMPILED_API_PORT} is taken; waiting for it to be free`);
      told = true;
      await delay(500);
    }
  }
}

/** One program home for a test: programs started from it share their stored data. */
export class ProgramHome {
  readonly dir = mkdtempSync(join(tmpdir(), 'velm-desktop-home-'));
  readonly errors: string[] = [];
  private running: DesktopProgram[] = [];

  start(options: Omit<StartOptions, 'home' | 'errors'> = {}): DesktopProgram {
    const program = DesktopProgram.start({ ...options, home: this.dir, errors: (line) => this.errors.push(line) });
    this.running.push(program);
    return program;
  }

  /**
   * Answers the web view's microphone and camera prompts for our pages ahead, as a user who
   * allowed them once: nobody can click the prompt under Xvfb.
   */
  allowMediaCapture(): void {
    const folder = join(this.dir, 'data', APP_IDENTIFIER);
    mkdirSync(folder, { recursive: true });
    const decisions = { [APP_ORIGIN]: { microphone: 'allow', camera: 'allow' } };
    writeFileSync(join(folder, 'site-permissions.json'), JSON.stringify(decisions));
  }

  /** The program's last lines of standard error, for a failing test's message. */
  lastErrors(count = 30): string {
    return this.errors.slice(-count).join('\n');
  }

  async dispose(): Promise<void> {
    await Promise.all(this.running.map((program) => program.stop()));
    this.running = [];
    // A web process that was just told to go may still be writing its caches.
    rmSync(this.dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
}
