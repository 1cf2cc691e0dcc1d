// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import type { SettingsSound } from '../services/settingsNeighbours';
import { useSettingsDropdowns } from '../widgets/useSettingsDropdowns';
import { useToneSettings } from './useToneSettings';

function toneKit() {
  const keys = { message: 'sound_8', call: 'sound_8' };
  let answerLogin: () => void = () => undefined;
  const sound: SettingsSound = {
    init: async () => undefined,
    isEnabled: () => true,
    currentSoundKey: () => keys.message,
    currentSoundName: () => keys.message,
    currentCallSoundKey: () => keys.call,
    currentCallSoundName: () => keys.call,
    soundOptions: () => [],
    setEnabled: async () => undefined,
    setSoundKey: vi.fn(async (key: string) => void (keys.message = key)),
    setCallSoundKey: vi.fn(async (key: string) => void (keys.call = key)),
    playPreviewForKey: () => undefined,
    playCallPreviewForKey: () => undefined,
    stop: () => undefined,
    onLoginCompleted: () => new Promise<void>((resolve) => (answerLogin = resolve)),
    currentSettingsSnapshot: () => ({ soundEnabled: true, soundKey: keys.message, callSoundKey: keys.call }),
  };
  const tones = useToneSettings({
    sound,
    attention: { isIncomingCallWindowEnabled: () => true, setIncomingCallWindowEnabled: () => undefined } as never,
    popupMode: true,
    dropdowns: useSettingsDropdowns(),
    announce: async () => undefined,
    toast: { error: vi.fn() },
  });
  return { tones, sound, answerLogin: () => answerLogin() };
}

describe('tone settings', () => {
  it.each([
    { reread: 'the sign-in sync of the tones', during: async (kit: ReturnType<typeof toneKit>) => {
      const syncing = kit.tones.afterLogin();
      return () => (kit.answerLogin(), syncing);
    } },
    { reread: 'the other tone’s save', during: async (kit: ReturnType<typeof toneKit>) => {
      let saved: () => void = () => undefined;
      vi.mocked(kit.sound.setSoundKey).mockImplementationOnce(() => new Promise<void>((resolve) => (saved = resolve)));
      kit.tones.toggle('message');
      kit.tones.pick('message', 'sound_2');
      const saving = kit.tones.confirm('message');
      return () => (saved(), saving);
    } },
  ])('a ring tone picked in the open dropdown while $reread ends is still the one confirmed', async ({ during }) => {
    const kit = toneKit();
    await kit.tones.load();
    const finish = await during(kit);
    kit.tones.toggle('call');
    kit.tones.pick('call', 'sound_3');
    await finish();
    expect(kit.tones.tones.pending.call).toBe('sound_3');
    await kit.tones.confirm('call');
    expect(kit.sound.setCallSoundKey).toHaveBeenCalledWith('sound_3', { syncRemote: false });
  });
});
