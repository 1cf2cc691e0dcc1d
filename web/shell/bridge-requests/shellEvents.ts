import { emit, listen, type Unlisten } from '../bridge';
import { isDesktopShell } from '../platform/platform';

/** One shell event as a listener gets it; `source` is the label of the window that sent it. */
export interface ShellEventMessage {
  payload: unknown;
  source: string;
}

export type ShellUnlisten = Unlisten;

/** The shell's events that reach every window. */
export interface ShellEventBus {
  isDesktopShell(): boolean;
  listen(event: string, handler: (message: ShellEventMessage) => void): Promise<ShellUnlisten>;
  emit(event: string, payload: unknown): Promise<void>;
}

export const desktopShellEvents: ShellEventBus = {
  isDesktopShell,
  listen: (event, handler) => listen(event, (message) => handler({ payload: message.payload, source: typeof message.source === 'string' ? message.source : '' })),
  emit: (event, payload) => emit(event, payload),
};
