// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';

const delivered = vi.hoisted(() => ({ handlers: new Map<string, (message: { payload: unknown; source: string }) => void>() }));
vi.mock('../../shell/bridge', async (original) => ({
  ...(await original<typeof import('../../shell/bridge')>()),
  listen: vi.fn(async (event: string, handler: (message: { payload: unknown; source: string }) => void) => {
    delivered.handlers.set(event, handler);
    return async () => undefined;
  }),
}));

const { createPageProfileWindowServices } = await import('./profileWindowServices');

describe('the profile windows\' services', () => {
  it.each([
    ['main', true],
    ['modal-avatar-picker', true],
    ['modal-profile-edit', true],
    ['modal-settings', false],
    ['message-attention-popup', false],
  ])('take a profile notice from "%s": %s', async (source, taken) => {
    const handler = vi.fn();
    await createPageProfileWindowServices().listenProfileUpdates(handler);
    delivered.handlers.get('vk:user-profile-updated')!({ payload: { userInfo: { avatar: 'https://cdn.test/a.png' } }, source });
    expect(handler).toHaveBeenCalledTimes(taken ? 1 : 0);
  });
});
