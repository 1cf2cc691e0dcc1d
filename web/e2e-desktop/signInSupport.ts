import { afterAll, afterEach, beforeAll, beforeEach } from 'vitest';
import { control, type TestServer } from '../../stand-ins/server/test-support';
import type { DesktopProgram } from './desktopProgram';
import { ProgramHome, startCompiledStandIn } from './desktopWorld';

export const USER_FIELD = 'input[placeholder="Velm · ID / 手机号"]';
export const PASSWORD_FIELD = 'input[placeholder="密码"]';
export const CAPTCHA_FIELD = 'input[placeholder="图形验证码"]';
export const HOME = '[data-view="home"]';

export interface StorageEntry {
  key: string;
  value: string;
}

export interface SignInWorld {
  readonly server: TestServer;
  /** A fresh program home for each test. */
  readonly home: ProgramHome;
  /** A second fresh home, for a test that runs a peer's program beside the first; made on first use. */
  readonly peerHome: ProgramHome;
}

/**
 * The stand-in on the compiled port for the whole file, reset before each test, and a fresh
 * program home per test whose program's log is printed when the test fails.
 */
export function useSignInWorld(onReset: (server: TestServer) => void = () => undefined): SignInWorld {
  let server: TestServer | undefined;
  let home: ProgramHome | undefined;
  let peerHome: ProgramHome | undefined;
  beforeAll(async () => {
    server = await startCompiledStandIn();
  });
  afterAll(async () => {
    await server?.dispose();
  });
  beforeEach(async () => {
    await control(server!, 'reset');
    onReset(server!);
    home = new ProgramHome();
  });
  afterEach(async (context) => {
    for (const each of [home, peerHome]) {
      if (context.task.result?.state === 'fail') console.error(each?.lastErrors());
      await each?.dispose();
    }
    peerHome = undefined;
  });
  return {
    get server() {
      return server!;
    },
    get home() {
      return home!;
    },
    get peerHome() {
      peerHome ??= new ProgramHome();
      return peerHome;
    },
  };
}

/** The sign-in view as the user first sees it: the splash gone, the form usable. */
export async function waitForSignInView(program: DesktopProgram, timeoutMs = 40_000): Promise<void> {
  await program.waitFor('main', `document.querySelector(${JSON.stringify(USER_FIELD)}) && !document.querySelector('.splash-overlay')`, timeoutMs);
}

/**
 * Answers the captcha on show. The root view's prefetch and the view itself may each have asked
 * for one, so the user's click on the picture asks for a fresh one, which is then the last.
 */
export async function answerCaptcha(program: DesktopProgram, server: TestServer, window = 'main', button = '.captcha-button'): Promise<void> {
  await program.waitForSelector(window, 'img[alt="captcha"]');
  const shown = await program.value<string>(window, `document.querySelector('img[alt="captcha"]').src`);
  await program.click(window, button);
  await program.waitFor(window, `document.querySelector('img[alt="captcha"]')?.src !== ${JSON.stringify(shown)}`);
  const { code } = await control(server, 'captcha/last');
  await program.fill(window, CAPTCHA_FIELD, String(code));
}

/** Signs in through the sign-in view with the password, up to the accepted agreement. */
export async function submitSignIn(program: DesktopProgram, server: TestServer, username: string, password: string): Promise<void> {
  await waitForSignInView(program);
  await program.fill('main', USER_FIELD, username);
  await program.fill('main', PASSWORD_FIELD, password);
  await answerCaptcha(program, server);
  await program.click('main', '.login-submit');
  await program.waitForSelector('main', '.protocol-confirm-modal');
  await program.clickText('main', '同意并继续');
}

/** The main window's home view after a sign-in, done loading. */
export async function waitForHomeLoaded(program: DesktopProgram): Promise<void> {
  await program.waitForSelector('main', HOME);
  await program.waitFor('main', `!document.querySelector('.home-entering-overlay')`, 30_000);
}

/** A program started from the world's home and signed in through its sign-in view, its main window loaded. */
export async function signedInProgram(world: SignInWorld, username: string, password: string): Promise<DesktopProgram> {
  const program = world.home.start();
  await submitSignIn(program, world.server, username, password);
  await waitForHomeLoaded(program);
  return program;
}

/**
 * Two programs of their own homes, alice's from the world's home and bob's from its peer home,
 * start at once; their sign-ins take turns, as each answers the latest captcha.
 */
export async function signedInPair(world: SignInWorld, start = (home: ProgramHome) => home.start()): Promise<[DesktopProgram, DesktopProgram]> {
  const programs: [DesktopProgram, DesktopProgram] = [start(world.home), start(world.peerHome)];
  await Promise.all(programs.map((program) => waitForSignInView(program)));
  await submitSignIn(programs[0], world.server, 'alice', 'Alice#2025');
  await submitSignIn(programs[1], world.server, 'bob', 'Bob#2025');
  await Promise.all(programs.map((program) => waitForHomeLoaded(program)));
  await Promise.all(programs.map((program) => program.watchToasts('main')));
  return programs;
}

/** The front end's stored keys, as the native key/value store holds them. */
export async function storedEntries(program: DesktopProgram): Promise<Map<string, string>> {
  const entries = await program.invoke<StorageEntry[]>('main', 'list_auth_storage_entries');
  return new Map(entries.map((entry) => [entry.key, entry.value]));
}
