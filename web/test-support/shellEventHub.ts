import type { ShellEventBus, ShellEventMessage } from '../shell/bridge-requests/shellEvents';

/** The shell's event hub in memory: every emit reaches every window's listeners, tagged with its sender. */
export function shellEventHub() {
  const listeners = new Map<number, { event: string; label: string; handler: (message: ShellEventMessage) => void }>();
  const log: { event: string; source: string; payload: unknown }[] = [];
  let nextId = 1;
  function windowBus(label: string, desktop = true): ShellEventBus {
    return {
      isDesktopShell: () => desktop,
      async listen(event, handler) {
        const id = nextId++;
        listeners.set(id, { event, label, handler });
        return async () => void listeners.delete(id);
      },
      async emit(event, payload) {
        log.push({ event, source: label, payload });
        for (const entry of [...listeners.values()]) if (entry.event === event) entry.handler({ payload: structuredClone(payload), source: label });
      },
    };
  }
  const listenerCount = (event: string) => [...listeners.values()].filter((entry) => entry.event === event).length;
  return { windowBus, log, listenerCount };
}
