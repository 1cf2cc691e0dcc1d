// An in-page stand-in for the desktop shell, for Vitest (jsdom) and Playwright (Chromium):
// installs window.__VELM_SHELL__ with the real bridge's contract, so the desktop branches of
// the front end run outside the shell. Commands are answered by handlers the test registers;
// events fan out between the fake windows of one hub, the sender included.

import type { PlatformFamily, ShellEvent, Unlisten, VelmShell } from './bridge';

export type FakeHandler = (args: Record<string, unknown>, caller: string) => unknown;

export interface FakeCall {
  window: string;
  cmd: string;
  args: Record<string, unknown>;
}

interface Listener {
  window: string;
  event: string;
  handler: (event: ShellEvent) => void;
}

/** Shared state of the fake windows: commands, the call log, listeners and window labels. */
export class FakeShellHub {
  readonly calls: FakeCall[] = [];
  readonly windows = new Set<string>();
  private readonly handlers = new Map<string, FakeHandler>();
  private readonly listeners = new Map<number, Listener>();
  private nextId = 1;

  constructor() {
    this.handle('plugin:window|get_all_windows', () => [...this.windows]);
    this.handle('plugin:webview|create_webview_window', (args) => {
      const label = String(args.label);
      if (this.windows.has(label)) throw `a window with label \`${label}\` already exists`;
      this.windows.add(label);
      this.emit('velm://window-created', { label }, label);
      this.emit('velm://webview-created', { label }, label);
      return { label };
    });
    this.handle('plugin:window|destroy', (args, caller) => {
      const label = typeof args.label === 'string' ? args.label : caller;
      this.windows.delete(label);
      this.emit('velm://window-destroyed', { label }, label);
      return null;
    });
  }

  /** Answers `cmd` with the handler's value; a thrown value becomes the rejection text. */
  handle(cmd: string, handler: FakeHandler): this {
    this.handlers.set(cmd, handler);
    return this;
  }

  callsOf(cmd: string): FakeCall[] {
    return this.calls.filter((call) => call.cmd === cmd);
  }

  /** Delivers an event to every listening fake window, as the native side would. */
  emit(event: string, payload: unknown, source = ''): void {
    for (const [id, listener] of [...this.listeners]) {
      if (listener.event === event) listener.handler({ event, id, payload, source });
    }
  }

  emitTo(target: string, event: string, payload: unknown, source = ''): void {
    for (const [id, listener] of [...this.listeners]) {
      if (listener.event === event && listener.window === target) {
        listener.handler({ event, id, payload, source });
      }
    }
  }

  /** A shell object for one window of this hub. */
  shellFor(windowLabel: string, platformFamily: PlatformFamily = 'windows'): VelmShell {
    this.windows.add(windowLabel);
    const invoke = async (cmd: string, args?: object): Promise<unknown> => {
      const record = { ...(args ?? {}) } as Record<string, unknown>;
      this.calls.push({ window: windowLabel, cmd, args: record });
      await Promise.resolve();
      switch (cmd) {
        case 'plugin:event|listen':
          throw 'plugin:event|listen is used through listen()';
        case 'plugin:event|emit':
          this.emit(String(record.event), record.payload ?? null, windowLabel);
          return null;
        case 'plugin:event|emit_to':
          this.emitTo(String(record.target), String(record.event), record.payload ?? null, windowLabel);
          return null;
        default:
          break;
      }
      const handler = this.handlers.get(cmd);
      if (!handler) throw `Command ${cmd} not found`;
      try {
        return await handler(record, windowLabel);
      } catch (error) {
        throw typeof error === 'string' ? error : String((error as Error)?.message ?? error);
      }
    };
    const listen = async <T>(
      event: string,
      handler: (e: ShellEvent<T>) => void,
    ): Promise<Unlisten> => {
      this.calls.push({ window: windowLabel, cmd: 'plugin:event|listen', args: { event } });
      const id = this.nextId++;
      this.listeners.set(id, {
        window: windowLabel,
        event,
        handler: handler as (e: ShellEvent) => void,
      });
      return async () => {
        this.listeners.delete(id);
      };
    };
    return Object.freeze({
      platformFamily,
      windowLabel,
      drawsBackdropFilters: true,
      invoke,
      listen,
      emit: async (event: string, payload?: unknown) => {
        await invoke('plugin:event|emit', { event, payload });
      },
      emitTo: async (target: string, event: string, payload?: unknown) => {
        await invoke('plugin:event|emit_to', { target, event, payload });
      },
      __deliver: () => {},
    });
  }

  /** True while the window has a listener for the event (close interception, for instance). */
  isListening(windowLabel: string, event: string): boolean {
    return [...this.listeners.values()].some((l) => l.window === windowLabel && l.event === event);
  }
}

export interface InstalledFakeShell {
  hub: FakeShellHub;
  shell: VelmShell;
  uninstall(): void;
}

/** Installs the fake as window.__VELM_SHELL__ for the given window label. */
export function installFakeShell(
  options: { windowLabel?: string; platformFamily?: PlatformFamily; hub?: FakeShellHub } = {},
): InstalledFakeShell {
  const hub = options.hub ?? new FakeShellHub();
  const shell = hub.shellFor(options.windowLabel ?? 'main', options.platformFamily ?? 'windows');
  Object.defineProperty(window, '__VELM_SHELL__', { value: shell, configurable: true, writable: true });
  return {
    hub,
    shell,
    uninstall: () => {
      delete (window as { __VELM_SHELL__?: VelmShell }).__VELM_SHELL__;
    },
  };
}
