// The popup window helpers and the profile bridge on a page of their own, for the desktop flow
// tests. In the main window the page serves the popups' profile requests as the main window
// does, over a chat service that records what it is asked to change, and offers the helpers to
// the test. In a popup it stands in for a popup view that is not built yet: a title bar with the
// window controls row, each button acting on this window, and the popup's side of the bridge.
import { createApp, h } from 'vue';
import type { ProfileUpdate } from '../chat-service/contacts/own-profile';
import { viewOfPopupKind } from '../shell/boot/appView';
import { popupKindFromQuery, popupMinimumSize, popupWindowSize, type PopupKind } from '../shell/boot/popupKind';
import { viewLabel } from '../shell/boot/viewTitle';
import { currentWindowLabel, invoke, windowOps } from '../shell/bridge';
import { requestMainWindowImProfileUpdate, serveMainWindowImProfileUpdates } from '../shell/bridge-requests/imProfileBridge';
import { formatWindowTitle } from '../shell/config/appConfig';
import '../shell/theme/theme.css';
import DesktopWindowControls from '../shell/windows/DesktopWindowControls.vue';
import { closeCurrentWindow, openPopupWindow, raiseWindow, type PopupWindowOptions } from '../shell/windows/popupWindows';

/** The popups the main window opens, by the labels the shell grants its window operations to. */
const POPUPS = {
  'settings-popup': { label: 'modal-settings', flag: 'settingsPopup' },
  'about-popup': { label: 'modal-about', flag: 'aboutPopup' },
  'profile-edit-popup': { label: 'modal-profile-edit', flag: 'profileEditPopup' },
  'avatar-picker-popup': { label: 'modal-avatar-picker', flag: 'avatarPickerPopup' },
  'register-popup': { label: 'modal-register', flag: 'registerPopup' },
} as const satisfies Partial<Record<PopupKind, { label: string; flag: string }>>;

export type FixturePopupKind = keyof typeof POPUPS;

/** The request for a popup: its label, its page with the view's flag, title and sizes of its kind. */
function popupOptions(kind: FixturePopupKind, page = '/'): PopupWindowOptions {
  const { label, flag } = POPUPS[kind];
  const size = popupWindowSize(kind);
  const minimum = popupMinimumSize(kind);
  return {
    label,
    url: `${page}?${flag}=1`,
    title: formatWindowTitle(viewLabel(viewOfPopupKind(kind))),
    width: size.width,
    height: size.height,
    minWidth: minimum.width,
    minHeight: minimum.height,
  };
}

/** What the chat service was asked to change, in order; `failWith` makes the next change fail. */
export interface RecordingChat {
  updates: ProfileUpdate[];
  failWith: string | null;
  updateMyProfile(update: ProfileUpdate): Promise<void>;
}

export interface MainWindowFixture {
  openPopupWindow: typeof openPopupWindow;
  raiseWindow: typeof raiseWindow;
  closeCurrentWindow: typeof closeCurrentWindow;
  popupOptions: typeof popupOptions;
  chat: RecordingChat;
}

export interface PopupFixture {
  closeCurrentWindow: typeof closeCurrentWindow;
  requestMainWindowImProfileUpdate: typeof requestMainWindowImProfileUpdate;
  /** What each controls button did, in order: the button and "ok" or the shell's error. */
  presses: { button: string; outcome: string }[];
}

declare global {
  interface Window {
    __popups?: MainWindowFixture;
    __popup?: PopupFixture;
    __fixtureReady?: boolean;
  }
}

function mainWindow(): void {
  const chat: RecordingChat = {
    updates: [],
    failWith: null,
    async updateMyProfile(update) {
      const failure = chat.failWith;
      chat.failWith = null;
      if (failure !== null) throw new Error(failure);
      chat.updates.push(update);
    },
  };
  window.__popups = { openPopupWindow, raiseWindow, closeCurrentWindow, popupOptions, chat };
  void serveMainWindowImProfileUpdates((payload) => chat.updateMyProfile(payload)).then(() => (window.__fixtureReady = true));
}

function popupWindow(): void {
  const presses: PopupFixture['presses'] = [];
  window.__popup = { closeCurrentWindow, requestMainWindowImProfileUpdate, presses };
  async function press(button: string, step: () => Promise<unknown>): Promise<void> {
    try {
      await step();
      presses.push({ button, outcome: 'ok' });
    } catch (error) {
      presses.push({ button, outcome: String(error) });
    }
  }
  const kind = popupKindFromQuery();
  const title = kind === 'login-main' ? (currentWindowLabel() ?? '') : viewLabel(viewOfPopupKind(kind));
  document.title = formatWindowTitle(title);
  const titleBar = () =>
    h('header', { class: 'fixture-titlebar' }, [
      h('span', { class: 'fixture-title' }, title),
      h(DesktopWindowControls, {
        onMinimize: () => press('minimize', () => windowOps.minimize()),
        onToggleMaximize: () => press('toggle-maximize', () => invoke('plugin:window|toggle_maximize')),
        onClose: () => press('close', () => closeCurrentWindow()),
      }),
    ]);
  createApp({ render: titleBar }).mount('#app');
  window.__fixtureReady = true;
}

if (currentWindowLabel() === 'main') mainWindow();
else popupWindow();
