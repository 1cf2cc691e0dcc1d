// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import { browserStorage } from '../../test-support/memoryStorage';
import { StorageKeys } from '../../shell/storage/storageKeys';
import { readPrivacySettings } from '../privacy/privacySettings';
import { SettingsEvents } from '../services/settingsEvents';
import { useGeneralSettings } from './useGeneralSettings';

function setup(options: { trial?: boolean; chatRule?: 0 | 1 | 2 | null; changeFails?: Error; backendFails?: boolean; momentsFails?: Error } = {}) {
  const storage = browserStorage();
  const announced: { name: string; payload: Record<string, unknown> }[] = [];
  const privacyApi = {
    getMomentsVisibleDays: vi.fn(async (): Promise<0 | 7 | 30> => 30),
    updateFriendAllowType: vi.fn(async () => (options.backendFails ? Promise.reject(new Error('更新加好友方式失败')) : undefined)),
    updateMomentsVisibleDays: vi.fn(async () => (options.momentsFails ? Promise.reject(options.momentsFails) : undefined)),
  };
  const friendAllow = {
    read: vi.fn(async () => options.chatRule ?? null),
    change: vi.fn(async () => (options.changeFails ? Promise.reject(options.changeFails) : undefined)),
    onProfileChanged: vi.fn(),
  };
  const toast = { error: vi.fn() };
  const general = useGeneralSettings({
    storage,
    initImConfig: async () => true,
    isTrial: () => options.trial ?? false,
    privacyApi,
    friendAllow,
    announce: async (name, payload) => void announced.push({ name, payload: payload as Record<string, unknown> }),
    toast,
  });
  return { storage, general, announced, privacyApi, friendAllow, toast };
}

describe('reading the stored privacy settings', () => {
  it.each([
    { stored: {}, expected: { showReadStatus: true, showOnlineStatus: true, showSelfAvatarInChat: true, showCareShortcut: true, friendAllowType: 1, momentsVisibleDays: 0 } },
    { stored: { [StorageKeys.privacyFriendAllowType]: '5', [StorageKeys.privacyMomentsVisibleDays]: '14' }, expected: { friendAllowType: 1, momentsVisibleDays: 0 } },
    { stored: { [StorageKeys.privacyFriendAllowType]: ' 2 ', [StorageKeys.privacyMomentsVisibleDays]: '30', [StorageKeys.privacyShowReadStatus]: 'true' }, expected: { friendAllowType: 2, momentsVisibleDays: 30, showReadStatus: false } },
  ])('%o', ({ stored, expected }) => {
    const storage = browserStorage();
    for (const [key, value] of Object.entries(stored)) storage.set(key, value);
    expect(readPrivacySettings(storage)).toMatchObject(expected);
  });
});

describe('general settings', () => {
  it('a switch stores all six values and announces them', () => {
    const { storage, general, announced } = setup();
    general.setSwitch('showCareShortcut', false);
    expect(storage.get(StorageKeys.privacyShowCareShortcut)).toBe('0');
    expect(storage.get(StorageKeys.privacyFriendAllowType)).toBe('1');
    expect(announced).toEqual([{ name: SettingsEvents.privacy, payload: expect.objectContaining({ showCareShortcut: false, showReadStatus: true, friendAllowType: 1, momentsVisibleDays: 0 }) }]);
  });

  it('a trial edition turns read and online status off, stores and announces it, and keeps them off', async () => {
    const { storage, general, announced } = setup({ trial: true });
    await general.applyTrialEdition();
    expect(storage.get(StorageKeys.privacyShowReadStatus)).toBe('0');
    expect(storage.get(StorageKeys.privacyShowOnlineStatus)).toBe('0');
    expect(announced.at(-1)?.payload).toMatchObject({ showReadStatus: false, showOnlineStatus: false });
    general.setSwitch('showReadStatus', true);
    general.setSwitch('showSelfAvatarInChat', false);
    expect(general.privacy.showReadStatus).toBe(false);
    expect(storage.get(StorageKeys.privacyShowReadStatus)).toBe('0');
  });

  it('changing the friend-adding rule changes the chat profile, then the backend, and announces before and after', async () => {
    const { general, announced, friendAllow, privacyApi } = setup();
    await general.chooseFriendAllowType(0);
    expect(friendAllow.change).toHaveBeenCalledWith(0);
    expect(privacyApi.updateFriendAllowType).toHaveBeenCalledWith(0);
    expect(announced.map((entry) => entry.payload.friendAllowType)).toEqual([0, 0]);
    expect(general.friendAllowBusy.value).toBe(false);
  });

  it('a refused chat change restores the rule everywhere, tells why, and leaves the backend alone', async () => {
    const { storage, general, announced, privacyApi, toast } = setup({ changeFails: new Error('IM未登录，请先在主窗口完成登录') });
    await general.chooseFriendAllowType(2);
    expect(general.privacy.friendAllowType).toBe(1);
    expect(storage.get(StorageKeys.privacyFriendAllowType)).toBe('1');
    expect(announced.map((entry) => entry.payload.friendAllowType)).toEqual([2, 1]);
    expect(toast.error).toHaveBeenCalledWith('IM未登录，请先在主窗口完成登录');
    expect(privacyApi.updateFriendAllowType).not.toHaveBeenCalled();
  });

  it('a refused backend change keeps the new rule; the current rule again does nothing', async () => {
    const { general, friendAllow, announced, toast } = setup({ backendFails: true });
    await general.chooseFriendAllowType(2);
    expect(general.privacy.friendAllowType).toBe(2);
    expect(toast.error).not.toHaveBeenCalled();
    const before = announced.length;
    await general.chooseFriendAllowType(2);
    expect(friendAllow.change).toHaveBeenCalledOnce();
    expect(announced).toHaveLength(before);
  });

  it('takes the rule over from the chat profile only when it differs', async () => {
    const { storage, general, announced } = setup({ chatRule: 2 });
    await general.takeOverFriendAllowType();
    await general.takeOverFriendAllowType();
    expect(storage.get(StorageKeys.privacyFriendAllowType)).toBe('2');
    expect(announced).toHaveLength(1);
    const silent = setup({ chatRule: null });
    await silent.general.takeOverFriendAllowType();
    expect(silent.announced).toEqual([]);
  });

  it('the moments visibility is stored after the backend took it, and restored with its text when not', async () => {
    const ok = setup();
    await ok.general.chooseMomentsVisibleDays(7);
    expect(ok.storage.get(StorageKeys.privacyMomentsVisibleDays)).toBe('7');
    expect(ok.announced.at(-1)?.payload).toMatchObject({ momentsVisibleDays: 7 });

    const refused = setup({ momentsFails: new Error(' ') });
    await refused.general.chooseMomentsVisibleDays(30);
    expect(refused.general.privacy.momentsVisibleDays).toBe(0);
    expect(refused.storage.get(StorageKeys.privacyMomentsVisibleDays)).toBeNull();
    expect(refused.toast.error).toHaveBeenCalledWith('更新朋友圈可见时长失败');
  });

  it('the backend’s moments visibility at load is shown and stored, not announced', async () => {
    const { storage, general, announced } = setup();
    await general.loadMomentsVisibleDays();
    expect(general.privacy.momentsVisibleDays).toBe(30);
    expect(storage.get(StorageKeys.privacyMomentsVisibleDays)).toBe('30');
    expect(announced).toEqual([]);
  });
});

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((settle) => (resolve = settle));
  return { promise, resolve };
}

describe('answers that arrive after the user chose', () => {
  it('the moments visibility read at load does not undo a choice made while it ran', async () => {
    const { storage, general, privacyApi } = setup();
    const answer = deferred<0 | 7 | 30>();
    privacyApi.getMomentsVisibleDays.mockReturnValueOnce(answer.promise);
    const loading = general.loadMomentsVisibleDays();
    await general.chooseMomentsVisibleDays(7);
    answer.resolve(30);
    await loading;
    expect(general.privacy.momentsVisibleDays).toBe(7);
    expect(storage.get(StorageKeys.privacyMomentsVisibleDays)).toBe('7');
  });

  it.each([
    { when: 'while the change runs', settleChangeFirst: false },
    { when: 'after the change', settleChangeFirst: true },
  ])('a chat-profile read begun before a rule change and answered $when does not undo it', async ({ settleChangeFirst }) => {
    const { storage, general, friendAllow, announced } = setup();
    const read = deferred<0 | 1 | 2 | null>();
    const change = deferred<undefined>();
    friendAllow.read.mockReturnValueOnce(read.promise);
    friendAllow.change.mockReturnValueOnce(change.promise);
    const takingOver = general.takeOverFriendAllowType();
    const choosing = general.chooseFriendAllowType(2);
    if (settleChangeFirst) {
      change.resolve(undefined);
      await choosing;
    }
    read.resolve(1);
    await takingOver;
    change.resolve(undefined);
    await choosing;
    expect(general.privacy.friendAllowType).toBe(2);
    expect(storage.get(StorageKeys.privacyFriendAllowType)).toBe('2');
    expect(announced.at(-1)?.payload).toMatchObject({ friendAllowType: 2 });
  });

  it('a chat-profile read begun after a change ended is taken over', async () => {
    const { general, friendAllow } = setup({ chatRule: 0 });
    await general.chooseFriendAllowType(2);
    await general.takeOverFriendAllowType();
    expect(friendAllow.read).toHaveBeenCalledOnce();
    expect(general.privacy.friendAllowType).toBe(0);
  });
});
