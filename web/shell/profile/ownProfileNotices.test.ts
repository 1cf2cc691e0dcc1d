import { describe, expect, it, vi } from 'vitest';
import { shellEventHub } from '../../test-support/shellEventHub';
import { listenOwnProfileNotices } from './ownProfileNotices';

describe('own profile notices', () => {
  it('hands over the user info of this page\'s notices and of the profile windows\' only', async () => {
    const hub = shellEventHub();
    const target = new EventTarget();
    const seen = vi.fn();
    const stop = await listenOwnProfileNotices({ target: () => target, events: hub.windowBus('main') }, seen);
    target.dispatchEvent(new CustomEvent('vk:user-profile-updated', { detail: { userInfo: { nickname: 'page' } } }));
    for (const source of ['modal-profile-edit', 'modal-settings', 'modal-avatar-picker']) await hub.windowBus(source).emit('vk:user-profile-updated', { userInfo: { nickname: source } });
    await hub.windowBus('modal-profile-edit').emit('vk:user-profile-updated', {});
    await vi.waitFor(() => expect(seen).toHaveBeenCalledTimes(4));
    expect(seen.mock.calls.map(([info]) => info)).toEqual([{ nickname: 'page' }, { nickname: 'modal-profile-edit' }, { nickname: 'modal-avatar-picker' }, null]);
    stop();
    target.dispatchEvent(new CustomEvent('vk:user-profile-updated', { detail: { userInfo: { nickname: 'later' } } }));
    expect(seen).toHaveBeenCalledTimes(4);
  });
});
