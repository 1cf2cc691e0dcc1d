import { afterEach, describe, expect, it, vi } from 'vitest';
import { homeKit } from '../../test-support/homeKit';
import { MACOS_NOTIFICATION_PROMPT_DELAY_MS } from './useNotificationPermissionPrompt';

let kit: ReturnType<typeof homeKit>;
afterEach(() => {
  kit?.dispose();
  vi.useRealTimers();
});

const status = (state: 'not_determined' | 'enabled') => ({ platform: 'web' as const, supported: true, enabled: state === 'enabled', state, canRequest: state === 'not_determined', canOpenSettings: false });

describe('asking for the notification permission after sign-in', () => {
  it('asks the browser on the first pointer press only while it has not answered', async () => {
    kit = homeKit({ platform: 'web' });
    const { attention } = kit.neighbours;
    attention.getNotificationPermissionStatus.mockResolvedValue(status('not_determined'));
    await kit.hooks.requestNotificationPermission();
    window.dispatchEvent(new Event('pointerdown'));
    window.dispatchEvent(new Event('pointerdown'));
    expect(attention.requestNotificationPermissionFromUserGesture).toHaveBeenCalledTimes(1);

    attention.getNotificationPermissionStatus.mockResolvedValue(status('enabled'));
    await kit.hooks.requestNotificationPermission();
    window.dispatchEvent(new Event('pointerdown'));
    expect(attention.requestNotificationPermissionFromUserGesture).toHaveBeenCalledTimes(1);
  });

  it('a page closed before the first press and signed in again asks once at the next press', async () => {
    const first = homeKit({ platform: 'web' });
    first.neighbours.attention.getNotificationPermissionStatus.mockResolvedValue(status('not_determined'));
    await first.hooks.requestNotificationPermission();
    first.dispose();
    kit = homeKit({ platform: 'web' });
    kit.neighbours.attention.getNotificationPermissionStatus.mockResolvedValue(status('not_determined'));
    await kit.hooks.requestNotificationPermission();
    await kit.hooks.requestNotificationPermission();
    window.dispatchEvent(new Event('pointerdown'));
    expect(first.neighbours.attention.requestNotificationPermissionFromUserGesture).not.toHaveBeenCalled();
    expect(kit.neighbours.attention.requestNotificationPermissionFromUserGesture).toHaveBeenCalledTimes(1);
  });

  it('a permission status answered after the page closed arms nothing', async () => {
    kit = homeKit({ platform: 'web' });
    let answer: (value: ReturnType<typeof status>) => void = () => undefined;
    kit.neighbours.attention.getNotificationPermissionStatus.mockReturnValue(new Promise((resolve) => (answer = resolve)));
    const asking = kit.hooks.requestNotificationPermission();
    kit.dispose();
    answer(status('not_determined'));
    await asking;
    window.dispatchEvent(new Event('pointerdown'));
    expect(kit.neighbours.attention.requestNotificationPermissionFromUserGesture).not.toHaveBeenCalled();
  });

  it('the macOS request a moment after sign-in is dropped when the page closes first', async () => {
    vi.useFakeTimers();
    kit = homeKit({ platform: 'macos' });
    await kit.hooks.requestNotificationPermission();
    kit.dispose();
    await vi.advanceTimersByTimeAsync(MACOS_NOTIFICATION_PROMPT_DELAY_MS);
    expect(kit.neighbours.attention.requestNotificationPermissionWhenReady).not.toHaveBeenCalled();
  });

  it('asks on macOS a moment after sign-in and never on Windows', async () => {
    vi.useFakeTimers();
    for (const platform of ['macos', 'windows'] as const) {
      kit = homeKit({ platform });
      await kit.hooks.requestNotificationPermission();
      await vi.advanceTimersByTimeAsync(MACOS_NOTIFICATION_PROMPT_DELAY_MS);
      expect(kit.neighbours.attention.requestNotificationPermissionWhenReady).toHaveBeenCalledTimes(platform === 'macos' ? 1 : 0);
      expect(kit.neighbours.attention.getNotificationPermissionStatus).not.toHaveBeenCalled();
      kit.dispose();
    }
  });
});
