import { reactive, ref } from 'vue';
import type { StorageKvStore } from '../../shell/storage/storageKv';
import { StorageKeys } from '../../shell/storage/storageKeys';
import { SettingsEvents, type SettingsEventName } from '../services/settingsEvents';

export type SendShortcut = 'Enter' | 'Ctrl+Enter';
export type CloseAction = 'minimize' | 'exit';

export interface WindowBehaviorSettings {
  closeAction: CloseAction;
  noPrompt: boolean;
  escCloseEnabled: boolean;
}

export interface ShortcutSettingsDeps {
  storage: Pick<StorageKvStore, 'get' | 'set'>;
  windows: boolean;
  announce: (name: SettingsEventName, payload: unknown) => Promise<unknown>;
  /** The shell event alone; the window behaviour is told to the other windows only. */
  emitToAll: (name: SettingsEventName, payload: unknown) => Promise<unknown>;
  onShortcutChange: (payload: { sendShortcut: SendShortcut }) => void;
}

export function readSendShortcut(storage: Pick<StorageKvStore, 'get'>): SendShortcut {
  return (storage.get(StorageKeys.messageSendShortcut) ?? '').trim() === 'Ctrl+Enter' ? 'Ctrl+Enter' : 'Enter';
}

export function readWindowBehavior(storage: Pick<StorageKvStore, 'get'>): WindowBehaviorSettings {
  return {
    closeAction: (storage.get(StorageKeys.windowCloseAction) ?? '').trim() === 'exit' ? 'exit' : 'minimize',
    noPrompt: (storage.get(StorageKeys.windowCloseNoPrompt) ?? '0') === '1',
    escCloseEnabled: (storage.get(StorageKeys.escCloseEnabled) ?? '1') === '1',
  };
}

/** True on macOS and in a browser on an Apple platform, where Ctrl reads as ⌘. */
export function usesCommandKey(platform: string, nav: { platform?: string; userAgent?: string } | undefined): boolean {
  if (platform === 'macos') return true;
  if (platform !== 'web' || !nav) return false;
  const text = nav.platform || nav.userAgent || '';
  return /mac|iphone|ipad|ipod/i.test(text);
}

export function sendShortcutOptions(commandKey: boolean): { value: SendShortcut; label: string }[] {
  return [
    { value: 'Enter', label: 'Enter' },
    { value: 'Ctrl+Enter', label: commandKey ? '⌘ + Enter' : 'Ctrl + Enter' },
  ];
}

export function useShortcutSettings(deps: ShortcutSettingsDeps) {
  const sendShortcut = ref<SendShortcut>(readSendShortcut(deps.storage));
  const windowBehavior = reactive<WindowBehaviorSettings>(readWindowBehavior(deps.storage));

  function load(): void {
    if (deps.windows) Object.assign(windowBehavior, readWindowBehavior(deps.storage));
    sendShortcut.value = readSendShortcut(deps.storage);
  }

  function chooseSendShortcut(next: SendShortcut): void {
    if (next === sendShortcut.value) return;
    sendShortcut.value = next;
    deps.storage.set(StorageKeys.messageSendShortcut, next);
    deps.onShortcutChange({ sendShortcut: next });
    void deps.announce(SettingsEvents.shortcut, { sendShortcut: next });
  }

  function changeWindowBehavior(change: Partial<WindowBehaviorSettings>): void {
    if (!deps.windows) return;
    Object.assign(windowBehavior, change);
    deps.storage.set(StorageKeys.windowCloseAction, windowBehavior.closeAction);
    deps.storage.set(StorageKeys.windowCloseNoPrompt, windowBehavior.noPrompt ? '1' : '0');
    deps.storage.set(StorageKeys.escCloseEnabled, windowBehavior.escCloseEnabled ? '1' : '0');
    void deps.emitToAll(SettingsEvents.windowBehavior, { ...windowBehavior });
  }

  return { sendShortcut, windowBehavior, load, chooseSendShortcut, changeWindowBehavior };
}

export type ShortcutSettings = ReturnType<typeof useShortcutSettings>;
