// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import { browserStorage } from '../../test-support/memoryStorage';
import { StorageKeys } from '../../shell/storage/storageKeys';
import { createNotificationSettingsApi, type NotificationSettingsApiService } from './notificationSettingsApi';
import { SoundServiceCore } from './soundService';
import type { TonePlayer } from './tonePlayer';
import { DEFAULT_NOTIFICATION_SETTINGS, type NotificationSettings } from './tones';

interface FakePlayer extends TonePlayer {
  playing: boolean;
  released: boolean;
  finish(): void;
}

function world(options: { visible?: boolean; loggedIn?: boolean; storage?: Record<string, string>; startLater?: boolean } = {}) {
  const storage = browserStorage();
  for (const [key, value] of Object.entries(options.storage ?? {})) storage.set(key, value);
  const players: FakePlayer[] = [];
  const pendingStarts: (() => void)[] = [];
  const createPlayer = (file: string): FakePlayer => {
    let finished: (() => void) | null = null;
    const player: FakePlayer = {
      file,
      loop: false,
      playing: false,
      released: false,
      play: () =>
        new Promise<void>((resolve) => {
          const start = () => {
            player.playing = true;
            resolve();
          };
          if (options.startLater) pendingStarts.push(start);
          else start();
        }),
      pause: () => void (player.playing = false),
      rewind: () => undefined,
      release: () => {
        player.playing = false;
        player.released = true;
      },
      onFinished: (handler) => void (finished = handler),
      finish: () => {
        player.playing = false;
        finished?.();
      },
    };
    players.push(player);
    return player;
  };
  const sent: NotificationSettings[] = [];
  const api: NotificationSettingsApiService = {
    listSounds: vi.fn(async () => []),
    getSetting: vi.fn(async () => ({ ...DEFAULT_NOTIFICATION_SETTINGS })),
    updateSetting: vi.fn(async (settings: NotificationSettings) => void sent.push(settings)),
  };
  const service = new SoundServiceCore({
    storage,
    api,
    isChatLoggedIn: () => options.loggedIn ?? true,
    createPlayer,
    pageVisible: () => options.visible ?? true,
    now: () => 1234,
  });
  const sounding = () => players.filter((player) => player.playing);
  return { service, storage, players, sounding, pendingStarts, api, sent };
}

function envelopeClient(data: unknown) {
  const put = vi.fn(async () => ({ data: { code: 200, msg: '' } }));
  return { client: { get: vi.fn(async () => ({ data: { code: 200, msg: '', data } })), put }, put };
}

describe('the notification settings service of the backend', () => {
  it('offers only available tones with a key, the phone fields carried, call_name accepted', async () => {
    const { client } = envelopeClient([
      { soundKey: ' sound_3 ', name: '', call_name: '铃 3', iosSoundFile: 'a.caf', status: '0' },
      { soundKey: 'sound_4', name: '停用', status: '1' },
      { soundKey: '', name: '无键' },
      ['sound_6'],
      { soundKey: 'sound_9', name: '外来', status: '' },
    ]);
    const sounds = await createNotificationSettingsApi(client).listSounds();
    expect(sounds.map((option) => [option.soundKey, option.callName, option.iosSoundFile])).toEqual([
      ['sound_3', '铃 3', 'a.caf'],
      ['sound_9', '', ''],
    ]);
  });

  it.each([
    [{ inAppSoundEnabled: '1' }, { inAppSoundEnabled: false, soundKey: 'sound_8', callSoundKey: 'sound_8' }],
    [{ inAppSoundEnabled: '0' }, { inAppSoundEnabled: true }],
    [{}, { inAppSoundEnabled: true }],
    [{ inAppSoundEnabled: 'maybe', systemPushEnabled: 1, inAppVibrateEnabled: false }, { inAppSoundEnabled: true, systemPushEnabled: false, inAppVibrateEnabled: false }],
    [{ call_sound_key: 'sound_2' }, { callSoundKey: 'sound_2', soundKey: 'sound_8' }],
  ])('reads the settings %j', async (data, expected) => {
    const { client } = envelopeClient(data);
    expect(await createNotificationSettingsApi(client).getSetting()).toMatchObject(expected);
  });

  it('fails with the envelope message, else its own text', async () => {
    const failing = (msg: string) => ({ get: async () => ({ data: { code: 500, msg } }), put: async () => ({ data: { code: 500, msg } }) });
    await expect(createNotificationSettingsApi(failing('服务忙')).getSetting()).rejects.toThrow('服务忙');
    await expect(createNotificationSettingsApi(failing(' ')).listSounds()).rejects.toThrow('获取提示音列表失败');
    await expect(createNotificationSettingsApi(failing('')).updateSetting(DEFAULT_NOTIFICATION_SETTINGS)).rejects.toThrow('更新通知设置失败');
  });
});

describe('the sound service', () => {
  it('starts with tones on and both keys "sound_8" when nothing is stored', () => {
    const { service } = world();
    expect([service.isEnabled, service.currentSoundKey, service.currentCallSoundKey, service.currentSoundName, service.currentCallSoundName]).toEqual([true, 'sound_8', 'sound_8', '提示音 8', '来电铃声 8']);
    expect(service.soundOptions.map((option) => option.soundKey)).toEqual(['sound_1', 'sound_2', 'sound_3', 'sound_4', 'sound_5', 'sound_6', 'sound_7', 'sound_8']);
  });

  it('lets the window\'s stored choice win at start, and the server\'s after sign-in', async () => {
    const cached = JSON.stringify({ soundKey: 'sound_2', callSoundKey: 'sound_3', inAppSoundEnabled: false, systemPushEnabled: false });
    const { service, api, storage } = world({ storage: { [StorageKeys.notificationSoundSettingsCache]: cached, [StorageKeys.notificationSoundKey]: ' sound_5 ' } });
    expect([service.isEnabled, service.currentSoundKey, service.currentCallSoundKey]).toEqual([false, 'sound_5', 'sound_3']);
    vi.mocked(api.listSounds).mockResolvedValue([{ soundKey: 'sound_3', name: ' ', callName: '', iosSoundFile: '', androidChannelId: '', iosCallSoundFile: '', androidCallChannelId: '', status: '0' }, { soundKey: 'sound_1', name: '叮', callName: '', iosSoundFile: '', androidChannelId: '', iosCallSoundFile: '', androidCallChannelId: '', status: '' }]);
    vi.mocked(api.getSetting).mockResolvedValue({ ...DEFAULT_NOTIFICATION_SETTINGS, soundKey: 'sound_1', callSoundKey: 'bogus' });
    await service.onLoginCompleted();
    expect([service.isEnabled, service.currentSoundKey, service.currentCallSoundKey, service.currentSoundName]).toEqual([true, 'sound_1', 'sound_8', '叮']);
    expect(service.soundOptions.find((option) => option.soundKey === 'sound_3')?.name).toBe('提示音 3');
    expect(service.soundOptions.find((option) => option.soundKey === 'sound_5')?.name).toBe('提示音 5');
    expect(storage.get(StorageKeys.notificationSoundCacheSyncedAt)).toBe('1234');
    expect(JSON.parse(storage.get(StorageKeys.notificationSoundSettingsCache)!)).toMatchObject({ soundKey: 'sound_1', inAppSoundEnabled: true, systemPushEnabled: true });
  });

  it('does nothing at sign-in while the chat service is signed out, and keeps its state when the server fails', async () => {
    const signedOut = world({ loggedIn: false });
    await signedOut.service.onLoginCompleted();
    expect(signedOut.api.listSounds).not.toHaveBeenCalled();
    const failing = world();
    vi.mocked(failing.api.getSetting).mockRejectedValue(new Error('down'));
    await failing.service.setSoundKey('sound_4', { syncRemote: false });
    await failing.service.onLoginCompleted();
    expect(failing.service.currentSoundKey).toBe('sound_4');
  });

  it('sends the switch off as "1" with both keys and the other flags as last received', async () => {
    const { service, api, sent } = world();
    vi.mocked(api.getSetting).mockResolvedValue({ ...DEFAULT_NOTIFICATION_SETTINGS, systemPushEnabled: false, soundKey: 'sound_2' });
    await service.onLoginCompleted();
    await service.setEnabled(false);
    expect(sent.at(-1)).toEqual({ ...DEFAULT_NOTIFICATION_SETTINGS, systemPushEnabled: false, inAppSoundEnabled: false, soundKey: 'sound_2' });
  });

  it('normalises a chosen key and neither stores nor sends an unchanged one', async () => {
    const { service, storage, sent } = world();
    await service.setSoundKey('sound_9');
    expect(service.currentSoundKey).toBe('sound_8');
    expect(storage.get(StorageKeys.notificationSoundKey)).toBeNull();
    expect(sent).toHaveLength(0);
    await service.setCallSoundKey(' sound_6 ', { syncRemote: false });
    expect(storage.get(StorageKeys.notificationCallSoundKey)).toBe('sound_6');
    expect(sent).toHaveLength(0);
  });

  it('sends nothing to the server without a chat sign-in or a stored token', async () => {
    const { service, api } = world({ loggedIn: false });
    await service.syncCurrentSettingsToServer();
    expect(api.updateSetting).not.toHaveBeenCalled();
    const withToken = world({ loggedIn: false, storage: { [StorageKeys.refreshToken]: 'r' } });
    await withToken.service.syncCurrentSettingsToServer();
    expect(withToken.api.updateSetting).toHaveBeenCalledTimes(1);
  });

  it('takes another window\'s change without sending it or stopping tones', async () => {
    const { service, api, storage, sounding } = world();
    await service.playIncomingCallRingtone();
    await service.applyExternalSettingsUpdate({ soundEnabled: false, soundKey: 'x', callSoundKey: 'sound_7' });
    expect(service.currentSettingsSnapshot).toEqual({ soundEnabled: false, soundKey: 'sound_8', callSoundKey: 'sound_7' });
    expect(storage.get(StorageKeys.notificationSoundEnabled)).toBe('0');
    expect(api.updateSetting).not.toHaveBeenCalled();
    expect(sounding()).toHaveLength(1);
  });

  it('keeps the in-window tone silent in a hidden page, the desktop-notification tone not', async () => {
    const { service, sounding } = world({ visible: false });
    await service.play();
    expect(sounding()).toHaveLength(0);
    await service.playForDesktopNotification();
    expect(sounding().map((player) => player.file)).toEqual(['/audio/msg_sound_8.wav']);
  });

  it('restarts one player for quick message tones and overlaps desktop-notification tones', async () => {
    const { service, players, sounding } = world();
    await service.play();
    await service.play();
    expect(players).toHaveLength(1);
    await service.playPreviewForKey('sound_2');
    expect(players.map((player) => player.file)).toEqual(['/audio/msg_sound_8.wav', '/audio/msg_sound_2.mp3']);
    await service.playForDesktopNotification();
    await service.playForDesktopNotification();
    expect(sounding()).toHaveLength(3);
    players.at(-1)!.finish();
    service.stop();
    expect(sounding()).toHaveLength(0);
  });

  it('plays no tone when switched off, except previews and call tones', async () => {
    const { service, sounding } = world();
    await service.setEnabled(false, { syncRemote: false });
    await service.play();
    await service.playForDesktopNotification();
    expect(sounding()).toHaveLength(0);
    await service.playPreviewForKey('sound_1');
    await service.playIncomingCallRingtone();
    expect(sounding().map((player) => player.file)).toEqual(['/audio/msg_sound_1.wav', '/audio/call_sound_8.mp3']);
  });

  it('leaves no ring tone sounding when a stop comes before the player has started', async () => {
    const { service, players, pendingStarts, sounding } = world({ startLater: true });
    const ringing = service.playIncomingCallRingtone();
    service.stopCallRingtone();
    pendingStarts.splice(0).forEach((start) => start());
    await ringing;
    expect(sounding()).toHaveLength(0);
    expect(players[0]!.released).toBe(true);
  });

  it('loops the ring tone of the own key and the waiting tone of the callee\'s key', async () => {
    const { service, players } = world();
    await service.setCallSoundKey('sound_3', { syncRemote: false });
    await service.playIncomingCallRingtone();
    expect([players[0]!.file, players[0]!.loop]).toEqual(['/audio/call_sound_3.mp3', true]);
    await service.playOutgoingCallWaitingTone('sound_5');
    expect(players[0]!.released).toBe(true);
    expect([players[1]!.file, players[1]!.loop]).toEqual(['/audio/call_sound_5.mp3', true]);
    await service.playCallPreviewForKey('sound_5');
    expect(players[1]!.loop).toBe(false);
  });
});
