import { emitTo, invoke, listen, windowOps } from '../../shell/bridge';
import { NotifyPopupEvents } from './notifyPopupState';

/** What the pop-up page does outside itself: one event in, three events out, two window steps. */
export interface NotifyPopupPort {
  /** The local storage shared by the program's windows, where the main window keeps a copy. */
  storage(): Pick<Storage, 'getItem'>;
  /** Subscribes to state sent to this window; resolves to the function that stops listening. */
  onState(handler: (payload: unknown) => void): Promise<() => void>;
  sendToMain(event: string, payload?: unknown): Promise<void>;
  bringMainToFront(): Promise<void>;
  hideSelf(): Promise<void>;
  startDragging(): Promise<void>;
}

export const pageNotifyPopupPort: NotifyPopupPort = {
  storage: () => window.localStorage,
  async onState(handler) {
    const unlisten = await listen(NotifyPopupEvents.state, (event) => handler(event.payload));
    return () => void unlisten().catch(() => undefined);
  },
  sendToMain: (event, payload) => emitTo('main', event, payload),
  bringMainToFront: async () => void (await invoke('bring_window_to_front', { label: 'main' })),
  hideSelf: async () => void (await windowOps.hide()),
  startDragging: async () => void (await windowOps.startDragging()),
};
