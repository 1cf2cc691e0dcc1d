import { shellPageInterface } from '../native/shellGlobal';
import { isDesktopShell } from '../platform/platform';

/** One shell event as a listener gets it; `source` is the label of the window that sent it. */
export interface ShellEventMessage {
  payload: unknown;
  source: string;
}

export type ShellUnlisten = () => Promise<void>;

/** The shell's events that reach every window. */
export interface ShellEventBus {
  isDesktopShell(): boolean;
  listen(event: string, handler: (message: ShellEventMessage) => void): Promise<ShellUnlisten>;
  emit(event: string, payload: unknown): Promise<void>;
}

interface ShellEventsInterface {
  listen(event: string, handler: (message: { payload?: unknown; source?: unknown }) => void): Promise<ShellUnlisten>;
  emit(event: string, payload?: unknown): Promise<void>;
}

function events(): ShellEventsInterface {
  const shell = shellPageInterface() as unknown as Partial<ShellEventsInterface> | null;
  if (!shell || typeof shell.listen !== 'function' || typeof shell.emit !== 'function') throw 'desktop shell is not available';
  return shell as ShellEventsInterface;
}

export const desktopShellEvents: ShellEventBus = {
  isDesktopShell,
  listen: (event, handler) =>
    events().listen(event, (message) => handler({ payload: message.payload, source: typeof message.source === 'string' ? message.source : '' })),
  emit: (event, payload) => events().emit(event, payload),
};
