import { flushPromises, mount } from '@vue/test-utils';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { toast } from '../widgets/toast';
import LockScreenOverlay from './LockScreenOverlay.vue';
import { checkLockPassword } from './lockVerifier';
import { invokeNative } from '../native/invokeNative';

vi.mock('./lockVerifier', () => ({ checkLockPassword: vi.fn() }));
vi.mock('../native/invokeNative', () => ({ invokeNative: vi.fn(async () => null) }));
vi.mock('../platform/platform', () => ({ isDesktopShell: () => true }));
const check = vi.mocked(checkLockPassword);
const invoke = vi.mocked(invokeNative);

function overlay() {
  return mount(LockScreenOverlay, { props: { password: 'v', hint: '', displayName: 'Ann', avatarUrl: '' }, attachTo: document.body });
}

describe('LockScreenOverlay submit', () => {
  afterEach(() => {
    check.mockReset();
    for (const item of [...toast.state.items]) toast.remove(item.id);
  });

  it('stays usable after the password check itself fails', async () => {
    check.mockRejectedValueOnce(new Error('crypto unavailable')).mockResolvedValueOnce({ ok: true, replacement: null });
    const wrapper = overlay();
    await wrapper.get('.lock-wallpaper').trigger('click');
    await wrapper.get('#lock-password-input').setValue('2468');
    await wrapper.get('button.primary').trigger('click');
    await flushPromises();
    expect(toast.state.items.map((item) => [item.kind, item.message])).toEqual([['error', 'crypto unavailable']]);
    expect(wrapper.emitted('unlocked')).toBeUndefined();
    expect((wrapper.get('#lock-password-input').element as HTMLInputElement).value).toBe('2468');

    await wrapper.get('button.primary').trigger('click');
    await flushPromises();
    expect(check).toHaveBeenCalledTimes(2);
    expect(wrapper.emitted('unlocked')).toHaveLength(1);
    wrapper.unmount();
  });
});

describe('LockScreenOverlay dragging', () => {
  afterEach(() => invoke.mockClear());

  it.each([
    ['a held press that moves on the wallpaper', '.lock-wallpaper', [{ screenX: 108, screenY: 100, buttons: 1 }], 1],
    ['a still click on the wallpaper', '.lock-wallpaper', [{ screenX: 101, screenY: 100, buttons: 1 }], 0],
    ['a move after the button was let go', '.lock-wallpaper', [{ screenX: 140, screenY: 100, buttons: 0 }], 0],
  ])('%s', async (_case, selector, moves, drags) => {
    const wrapper = overlay();
    await wrapper.get(selector).trigger('mousedown', { button: 0, screenX: 100, screenY: 100 });
    for (const move of moves) await wrapper.get(selector).trigger('mousemove', move);
    expect(invoke.mock.calls.filter(([command]) => command === 'plugin:window|start_dragging')).toHaveLength(drags);
    wrapper.unmount();
  });

  it('leaves presses on the password field and buttons to them', async () => {
    const wrapper = overlay();
    await wrapper.get('.lock-wallpaper').trigger('click');
    for (const selector of ['#lock-password-input', 'button.primary']) {
      await wrapper.get(selector).trigger('mousedown', { button: 0, screenX: 0, screenY: 0 });
      await wrapper.get(selector).trigger('mousemove', { screenX: 50, screenY: 0, buttons: 1 });
    }
    await wrapper.get('.lock-panel').trigger('mousedown', { button: 0, screenX: 0, screenY: 0 });
    await wrapper.get('.lock-panel').trigger('mousemove', { screenX: 0, screenY: 30, buttons: 1 });
    expect(invoke.mock.calls.map(([command]) => command)).toEqual(['plugin:window|start_dragging']);
    wrapper.unmount();
  });
});
