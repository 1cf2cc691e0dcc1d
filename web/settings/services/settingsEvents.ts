import { desktopShellEvents, type ShellEventBus, type ShellUnlisten } from '../../shell/bridge-requests/shellEvents';
import { USER_PROFILE_UPDATE_SOURCES, USER_PROFILE_UPDATED_EVENT } from '../../shell/profile/profileApi';

/** Every announcement between the settings window and the main window. */
export const SettingsEvents = {
  privacy: 'vk:privacy-settings-updated',
  ui: 'vk:ui-settings-updated',
  shortcut: 'vk:shortcut-settings-updated',
  windowBehavior: 'vk:window-behavior-updated',
  notificationSound: 'vk:notification-sound-settings-updated',
  incomingCallWindow: 'vk:desktop-incoming-call-window-updated',
  callDevices: 'vk:call-device-settings-updated',
  recordingDevice: 'vk:audio-recording-device-settings-updated',
  callDeviceCatalogRefresh: 'vk:call-device-catalog-refresh-requested',
  recordingDeviceCatalogRefresh: 'vk:audio-recording-device-catalog-refresh-requested',
  callDeviceCatalog: 'vk:call-device-catalog-updated',
  recordingDeviceCatalog: 'vk:audio-recording-device-catalog-updated',
} as const;

export type SettingsEventName = (typeof SettingsEvents)[keyof typeof SettingsEvents];

/** The one window whose settings announcements the main window applies. */
export const SETTINGS_WINDOW_LABEL = 'modal-settings';

/** The announcements that only the settings window sends: the main window applies no other sender's. */
const SETTINGS_WINDOW_EVENTS: ReadonlySet<string> = new Set([
  SettingsEvents.privacy,
  SettingsEvents.ui,
  SettingsEvents.shortcut,
  SettingsEvents.windowBehavior,
  SettingsEvents.notificationSound,
  SettingsEvents.incomingCallWindow,
  SettingsEvents.callDevices,
  SettingsEvents.recordingDevice,
  SettingsEvents.callDeviceCatalogRefresh,
  SettingsEvents.recordingDeviceCatalogRefresh,
]);

/**
 * Whether the main window takes a shell event from that window: settings only from the settings
 * window, profile notices only from the profile windows.
 */
export function acceptsShellEventFrom(event: string, source: string): boolean {
  if (event === USER_PROFILE_UPDATED_EVENT) return USER_PROFILE_UPDATE_SOURCES.has(source);
  return !SETTINGS_WINDOW_EVENTS.has(event) || source === SETTINGS_WINDOW_LABEL;
}

export interface SettingsAnnouncerDeps {
  target: () => EventTarget;
  events: Pick<ShellEventBus, 'isDesktopShell' | 'emit'>;
}

export function createSettingsAnnouncer(deps: SettingsAnnouncerDeps) {
  /** DOM event in this page first, then the shell event to every window; a failing emit is ignored. */
  async function announceSettingsChange(name: SettingsEventName, payload: unknown): Promise<boolean> {
    deps.target().dispatchEvent(new CustomEvent(name, { detail: payload }));
    return emitToAll(name, payload);
  }

  /** Only the shell event; answers whether it went out. */
  async function emitToAll(name: SettingsEventName, payload: unknown): Promise<boolean> {
    if (!deps.events.isDesktopShell()) return false;
    try {
      await deps.events.emit(name, payload);
      return true;
    } catch {
      return false;
    }
  }

  return { announceSettingsChange, emitToAll };
}

export interface SettingsListenerDeps {
  target: () => EventTarget;
  events: Pick<ShellEventBus, 'isDesktopShell' | 'listen'>;
}

/**
 * Listens to one settings announcement as a DOM event of this page and, inside the shell, as a
 * shell event. Shell events are taken only from the windows `acceptFrom` names: any local page
 * can emit, and only the settings window may change the user's settings.
 */
export async function listenSettingsEvent(
  deps: SettingsListenerDeps,
  name: SettingsEventName,
  handler: (payload: unknown) => void,
  acceptFrom: ReadonlySet<string> = new Set([SETTINGS_WINDOW_LABEL]),
): Promise<() => void> {
  const onDom = (event: Event) => handler((event as CustomEvent<unknown>).detail);
  deps.target().addEventListener(name, onDom);
  let unlisten: ShellUnlisten | null = null;
  if (deps.events.isDesktopShell()) {
    unlisten = await deps.events
      .listen(name, ({ payload, source }) => {
        if (acceptFrom.has(source)) handler(payload);
      })
      .catch(() => null);
  }
  return () => {
    deps.target().removeEventListener(name, onDom);
    void unlisten?.().catch(() => undefined);
  };
}

const pageAnnouncer = createSettingsAnnouncer({ target: () => window, events: desktopShellEvents });

export const announceSettingsChange = pageAnnouncer.announceSettingsChange;
export const emitSettingsToAll = pageAnnouncer.emitToAll;
export const pageSettingsListenerDeps: SettingsListenerDeps = { target: () => window, events: desktopShellEvents };
