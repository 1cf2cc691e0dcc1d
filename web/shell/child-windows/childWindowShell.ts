import { invokeNative } from '../native/invokeNative';
import { shellPageInterface } from '../native/shellGlobal';
import { desktopPopupWindowShell, type PopupWindowShell } from '../windows/popupWindowShell';

export type ShellEventHandler = (payload: unknown) => void;
export type Unlisten = () => void;

/** The shell's window operations that the sign-in window's child windows use. */
export interface ChildWindowShell
  extends Pick<PopupWindowShell, 'windowLabels' | 'createWindow' | 'setResizable' | 'setSize' | 'setMinSize' | 'show' | 'unminimize' | 'setFocus'> {
  currentLabel(): string;
  isVisible(label: string): Promise<boolean>;
  close(label: string): Promise<void>;
  /** Listens for a shell event; the handler gets the event's payload. */
  listen(event: string, handler: ShellEventHandler): Promise<Unlisten>;
  openInNewWindow(url: string): void;
}

export const WINDOW_DESTROYED_EVENT = 'velm://window-destroyed';
export const WEBVIEW_ERROR_EVENT = 'velm://webview-error';
export const CLOSE_REQUESTED_EVENT = 'velm://close-requested';

interface ListeningShell {
  listen?: (event: string, handler: (message: { payload?: unknown }) => void) => Promise<() => Promise<void>>;
}

export async function listenToShell(event: string, handler: ShellEventHandler): Promise<Unlisten> {
  const shell = shellPageInterface() as (ReturnType<typeof shellPageInterface> & ListeningShell) | null;
  if (!shell?.listen) throw new Error('shell events are not available');
  const unlisten = await shell.listen(event, (message) => handler(message?.payload));
  return () => void unlisten().catch(() => undefined);
}

export const desktopChildWindowShell: ChildWindowShell = {
  windowLabels: desktopPopupWindowShell.windowLabels,
  createWindow: desktopPopupWindowShell.createWindow,
  setResizable: desktopPopupWindowShell.setResizable,
  setSize: desktopPopupWindowShell.setSize,
  setMinSize: desktopPopupWindowShell.setMinSize,
  show: desktopPopupWindowShell.show,
  unminimize: desktopPopupWindowShell.unminimize,
  setFocus: desktopPopupWindowShell.setFocus,
  currentLabel: () => shellPageInterface()?.windowLabel ?? 'main',
  async isVisible(label) {
    return (await invokeNative('plugin:window|is_visible', { label })) === true;
  },
  async close(label) {
    await invokeNative('plugin:window|close', { label });
  },
  listen: listenToShell,
  openInNewWindow(url) {
    window.open(url, '_blank');
  },
};
