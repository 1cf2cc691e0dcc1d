import { reactive, ref } from 'vue';
import type { ToastQueue } from '../../shell/widgets/toast';
import { SettingsEvents, type SettingsEventName } from '../services/settingsEvents';
import type { SettingsAttention, SettingsSound, SoundOption } from '../services/settingsNeighbours';
import type { SettingsDropdowns } from '../widgets/useSettingsDropdowns';

export interface ToneSettingsDeps {
  sound: SettingsSound;
  attention: SettingsAttention;
  /** In its own window the settings never write the server; the main window syncs on the notice. */
  popupMode: boolean;
  dropdowns: SettingsDropdowns;
  announce: (name: SettingsEventName, payload: unknown) => Promise<unknown>;
  toast: Pick<ToastQueue, 'error'>;
}

type ToneKind = 'message' | 'call';

const DROPDOWN_OF: Readonly<Record<ToneKind, 'notificationSound' | 'callNotificationSound'>> = { message: 'notificationSound', call: 'callNotificationSound' };

/** The message tone, the ring tone and the incoming-call window switch. */
export function useToneSettings(deps: ToneSettingsDeps) {
  const { sound } = deps;
  const tones = reactive({
    enabled: true,
    soundKey: 'sound_8',
    soundName: '提示音 8',
    callSoundKey: 'sound_8',
    callSoundName: '来电铃声 8',
    options: [] as SoundOption[],
    pending: { message: 'sound_8', call: 'sound_8' } as Record<ToneKind, string>,
    saving: { message: false, call: false } as Record<ToneKind, boolean>,
  });
  const incomingCallWindow = ref(deps.attention.isIncomingCallWindowEnabled());
  const syncRemote = () => ({ syncRemote: !deps.popupMode });

  function readState(): void {
    incomingCallWindow.value = deps.attention.isIncomingCallWindowEnabled();
    tones.enabled = sound.isEnabled();
    tones.soundKey = sound.currentSoundKey();
    tones.soundName = sound.currentSoundName();
    tones.callSoundKey = sound.currentCallSoundKey();
    tones.callSoundName = sound.currentCallSoundName();
    tones.options = sound.soundOptions();
    // A read that ends while a tone dropdown is open keeps the tone picked there.
    if (!deps.dropdowns.isOpen(DROPDOWN_OF.message)) tones.pending.message = tones.soundKey;
    if (!deps.dropdowns.isOpen(DROPDOWN_OF.call)) tones.pending.call = tones.callSoundKey;
  }

  async function load(): Promise<void> {
    await sound.init().catch(() => undefined);
    readState();
  }

  async function afterLogin(): Promise<void> {
    await sound.onLoginCompleted().catch(() => undefined);
    readState();
  }

  function announceTones(): void {
    void deps.announce(SettingsEvents.notificationSound, sound.currentSettingsSnapshot());
  }

  async function setEnabled(on: boolean): Promise<void> {
    tones.enabled = on;
    await sound.setEnabled(on, syncRemote()).catch(() => undefined);
    readState();
    announceTones();
  }

  function cancel(kind: ToneKind): void {
    sound.stop();
    tones.pending[kind] = kind === 'message' ? tones.soundKey : tones.callSoundKey;
    deps.dropdowns.close();
  }

  function toggle(kind: ToneKind): void {
    const name = DROPDOWN_OF[kind];
    if (deps.dropdowns.isOpen(name)) return cancel(kind);
    tones.pending[kind] = kind === 'message' ? tones.soundKey : tones.callSoundKey;
    deps.dropdowns.toggle(name);
  }

  function pick(kind: ToneKind, key: string): void {
    if (tones.saving[kind] || key.trim() === '') return;
    tones.pending[kind] = key;
    if (kind === 'message') sound.playPreviewForKey(key);
    else sound.playCallPreviewForKey(key);
  }

  async function confirm(kind: ToneKind): Promise<void> {
    if (tones.saving[kind]) return;
    const key = tones.pending[kind];
    if (key.trim() === '') return cancel(kind);
    tones.saving[kind] = true;
    try {
      const current = kind === 'message' ? tones.soundKey : tones.callSoundKey;
      if (key !== current) {
        if (kind === 'message') await sound.setSoundKey(key, syncRemote());
        else await sound.setCallSoundKey(key, syncRemote());
      }
      if (deps.dropdowns.isOpen(DROPDOWN_OF[kind])) deps.dropdowns.close();
      readState();
      sound.stop();
      announceTones();
    } catch (error) {
      deps.toast.error(error instanceof Error && error.message !== '' ? error.message : kind === 'message' ? '切换提示音失败' : '切换来电提示音失败');
    } finally {
      tones.saving[kind] = false;
    }
  }

  function setIncomingCallWindow(on: boolean): void {
    incomingCallWindow.value = on;
    deps.attention.setIncomingCallWindowEnabled(on);
    void deps.announce(SettingsEvents.incomingCallWindow, { enabled: on });
  }

  deps.dropdowns.onCancel('notificationSound', () => cancel('message'));
  deps.dropdowns.onCancel('callNotificationSound', () => cancel('call'));

  return { tones, incomingCallWindow, load, afterLogin, setEnabled, toggle, pick, confirm, cancel, setIncomingCallWindow, stop: () => sound.stop() };
}

export type ToneSettings = ReturnType<typeof useToneSettings>;
