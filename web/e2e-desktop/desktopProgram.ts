import { spawn, type ChildProcessWithoutNullStreams } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';

const REPO_ROOT = resolve(import.meta.dirname, '../..');
const WITH_DISPLAY = join(REPO_ROOT, 'tests/desktop/with-display');
/** The driver binary of the native build (tests/desktop/driver_main.cpp). */
export const DRIVER_BINARY = process.env.VELM_DESKTOP_DRIVER ?? join(REPO_ROOT, 'build/src/shell/gtk/tests/velm_desktop_driver');

export interface ShellWindowInfo {
  label: string;
  url: string;
  title: string;
  visible: boolean;
}

export interface DialogButton {
  /** The title of the dialog the button is in. */
  dialog: string;
  label: string;
  x: number;
  y: number;
}

interface Answer {
  id?: number;
  ok?: boolean;
  value?: unknown;
  error?: string;
  exit?: number;
}

export interface StartOptions {
  /** The program's home: its data and configuration folders live here and outlast a restart. */
  home: string;
  /** A built front-end folder served instead of the embedded one. */
  dist?: string;
  /** WebKit's built-in microphone and camera in place of the machine's (there are none under Xvfb). */
  mockCaptureDevices?: boolean;
  /** Where the program's log and its pages' console lines go (kept for a failing test to read). */
  errors?: (line: string) => void;
  /** A command the program is started through, for instance one that mounts a small disk first. */
  wrap?: string[];
}

const POLL_MS = 150;

/**
 * The desktop program (the driver build of it) under our control: orders go to its standard
 * input, answers come back on its standard output. Each call runs in one window's page.
 */
export class DesktopProgram {
  private nextId = 1;
  private readonly pending = new Map<number, { resolve: (value: unknown) => void; reject: (error: Error) => void }>();
  readonly exited: Promise<number>;

  /** The program's process id, as its windows carry it for the window manager. */
  get pid(): number {
    return this.child.pid!;
  }

  private constructor(
    private readonly child: ChildProcessWithoutNullStreams,
    output: (line: string) => void,
  ) {
    this.exited = new Promise((resolveExit) => {
      let code: number | null = null;
      createInterface({ input: child.stdout }).on('line', (line) => {
        if (!line.startsWith('@driver ')) return output(line);
        const answer = JSON.parse(line.slice('@driver '.length)) as Answer;
        if (answer.exit !== undefined) code = answer.exit;
        if (answer.id === undefined) return;
        const waiting = this.pending.get(answer.id);
        this.pending.delete(answer.id);
        if (answer.ok) waiting?.resolve(answer.value);
        else waiting?.reject(new Error(answer.error ?? 'order failed'));
      });
      child.on('exit', (status) => {
        for (const waiting of this.pending.values()) waiting.reject(new Error('the program ended'));
        this.pending.clear();
        resolveExit(code ?? status ?? -1);
      });
    });
  }

  static start(options: StartOptions): DesktopProgram {
    const folders = {
      HOME: join(options.home, 'home'),
      XDG_CONFIG_HOME: join(options.home, 'config'),
      XDG_DATA_HOME: join(options.home, 'data'),
      XDG_CACHE_HOME: join(options.home, 'cache'),
    };
    for (const folder of Object.values(folders)) mkdirSync(folder, { recursive: true });
    const args = [...(options.wrap ?? []), DRIVER_BINARY, ...(options.dist ? ['--dist', options.dist] : []), ...(options.mockCaptureDevices ? ['--mock-capture-devices'] : [])];
    const child = spawn(WITH_DISPLAY, args, { env: { ...process.env, ...folders }, stdio: 'pipe', detached: true });
    // The page's console lines come on standard output, the program's log on standard error.
    const errors = options.errors ?? (() => undefined);
    createInterface({ input: child.stderr }).on('line', errors);
    return new DesktopProgram(child, errors);
  }

  private order(op: string, fields: Record<string, unknown> = {}): Promise<unknown> {
    const id = this.nextId++;
    return new Promise((resolveOrder, reject) => {
      this.pending.set(id, { resolve: resolveOrder, reject });
      this.child.stdin.write(`${JSON.stringify({ id, op, ...fields })}\n`);
    });
  }

  windows(): Promise<ShellWindowInfo[]> {
    return this.order('windows') as Promise<ShellWindowInfo[]>;
  }

  /** The tooltips of the program's tray icons, by icon id. */
  tray(): Promise<Record<string, string>> {
    return this.order('tray') as Promise<Record<string, string>>;
  }

  /** Whether each tray icon shows its image, by icon id: a blinking icon is dark every other phase. */
  trayLit(): Promise<Record<string, boolean>> {
    return this.order('tray-lit') as Promise<Record<string, boolean>>;
  }

  /** The labelled buttons of the shown dialogs, at their centres on the screen. */
  dialogButtons(): Promise<DialogButton[]> {
    return this.order('buttons') as Promise<DialogButton[]>;
  }

  /** Runs an async function body in the window's page; answers what it returns, as text. */
  run(window: string, body: string): Promise<string | null> {
    return this.order('eval', { window, body }) as Promise<string | null>;
  }

  /** The JSON value of an expression (awaited) in the window's page. */
  async value<T>(window: string, expression: string): Promise<T> {
    const text = await this.run(window, `return JSON.stringify(await (${expression}) ?? null);`);
    return JSON.parse(text ?? 'null') as T;
  }

  /** Waits until the expression is truthy in the window's page (the window may still be opening). */
  async waitFor(window: string, expression: string, timeoutMs = 20_000): Promise<void> {
    const until = Date.now() + timeoutMs;
    let last = '';
    while (Date.now() < until) {
      try {
        if (await this.value<boolean>(window, `Boolean(${expression})`)) return;
      } catch (error) {
        last = String(error);
      }
      await delay(POLL_MS);
    }
    const text = await this.run(window, 'return document.body?.innerText.replace(/\\s+/g, " ") ?? "";').catch(() => last);
    const toasts = await this.value<string[] | null>(window, 'window.__seenToasts ?? null').catch(() => null);
    throw new Error(`${window}: "${expression}" did not hold within ${timeoutMs} ms; the page shows: ${text}; toasts seen: ${JSON.stringify(toasts)}`);
  }

  /** Keeps every toast text the page shows from now on, for a failing wait to tell. */
  async watchToasts(window: string): Promise<void> {
    await this.run(
      window,
      `window.__seenToasts = [];
       new MutationObserver(() => {
         for (const toast of document.querySelectorAll('.vk-toast')) {
           const text = toast.textContent.trim();
           if (text && !window.__seenToasts.includes(text)) window.__seenToasts.push(text);
         }
       }).observe(document.body, { subtree: true, childList: true, characterData: true });
       return 'ok';`,
    );
  }

  async waitForSelector(window: string, selector: string, timeoutMs?: number): Promise<void> {
    await this.waitFor(window, `document.querySelector(${JSON.stringify(selector)})`, timeoutMs);
  }

  /** Waits for a window with the label to exist (or, with `gone`, to be closed). */
  async waitForWindow(label: string, { gone = false, timeoutMs = 20_000 } = {}): Promise<ShellWindowInfo | null> {
    const until = Date.now() + timeoutMs;
    while (Date.now() < until) {
      const found = (await this.windows()).find((window) => window.label === label) ?? null;
      if (gone ? found === null : found !== null) return found;
      await delay(POLL_MS);
    }
    throw new Error(`window ${label} ${gone ? 'stayed open' : 'did not open'} within ${timeoutMs} ms`);
  }

  /** Types into a field as a user would: the value, then the input event the view listens to. */
  async fill(window: string, selector: string, text: string): Promise<void> {
    await this.waitForSelector(window, selector);
    await this.run(
      window,
      `const field = document.querySelector(${JSON.stringify(selector)});
       field.focus();
       field.value = ${JSON.stringify(text)};
       field.dispatchEvent(new Event('input', { bubbles: true }));
       field.dispatchEvent(new Event('change', { bubbles: true }));
       return 'ok';`,
    );
  }

  async click(window: string, selector: string): Promise<void> {
    await this.waitForSelector(window, selector);
    await this.run(window, `document.querySelector(${JSON.stringify(selector)}).click(); return 'ok';`);
  }

  /** Clicks the first element of the kind whose text is exactly the given text. */
  async clickText(window: string, text: string, kind = 'button, a, span, label, div'): Promise<void> {
    const find = `[...document.querySelectorAll(${JSON.stringify(kind)})].find((node) => node.textContent.trim() === ${JSON.stringify(text)})`;
    await this.waitFor(window, find);
    await this.run(window, `${find}.click(); return 'ok';`);
  }

  async pressEnter(window: string, selector: string): Promise<void> {
    await this.waitForSelector(window, selector);
    await this.run(
      window,
      `const field = document.querySelector(${JSON.stringify(selector)});
       field.focus();
       for (const type of ['keydown', 'keyup']) field.dispatchEvent(new KeyboardEvent(type, { key: 'Enter', code: 'Enter', keyCode: 13, bubbles: true }));
       return 'ok';`,
    );
  }

  text(window: string, selector: string): Promise<string | null> {
    return this.value<string | null>(window, `document.querySelector(${JSON.stringify(selector)})?.textContent ?? null`);
  }

  /** Calls one of the shell's commands from the window's page. */
  invoke<T>(window: string, command: string, args: Record<string, unknown> = {}): Promise<T> {
    return this.value<T>(window, `window.__VELM_SHELL__.invoke(${JSON.stringify(command)}, ${JSON.stringify(args)})`);
  }

  /** A picture of the window's page, written into the folder. */
  async shot(window: string, folder: string, name: string): Promise<string> {
    mkdirSync(folder, { recursive: true });
    // A window that was just resized paints its new size on the next frames.
    await this.run(window, 'await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))); return "ok";');
    return (await this.order('shot', { window, path: join(folder, `${name}.png`) })) as string;
  }

  /** Closes the window as its close button does. */
  async close(window: string): Promise<void> {
    await this.order('close', { window });
  }

  /** Ends the program if it still runs, and waits for it. */
  async stop(): Promise<number> {
    // The program may run under xvfb-run and a session bus, and its web processes can outlive it
    // for a moment: the whole group goes, whether or not the program itself has ended.
    try {
      process.kill(-this.child.pid!, 'SIGTERM');
    } catch {
      // Nothing of the group is left.
    }
    return this.exited;
  }
}

export function delay(ms: number): Promise<void> {
  return new Promise((resolveDelay) => setTimeout(resolveDelay, ms));
}

/** Waits until the check holds, for things outside one page (windows, the tray, the program's log). */
export async function until(check: () => Promise<boolean> | boolean, what: string, timeoutMs = 20_000): Promise<void> {
  const end = Date.now() + timeoutMs;
  while (Date.now() < end) {
    if (await check()) return;
    await delay(100);
  }
  throw new Error(`${what} did not happen within ${timeoutMs} ms`);
}
