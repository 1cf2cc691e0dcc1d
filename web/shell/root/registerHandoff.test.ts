// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import type { ShellEventMessage } from '../bridge-requests/shellEvents';
import { listenForRegisterHandoff, REGISTER_HANDOFF_EVENT, type RegisterHandoffDeps } from './registerHandoff';

function deferred<T>() {
  let resolve: (value: T) => void = () => undefined;
  const promise = new Promise<T>((done) => (resolve = done));
  return { promise, resolve };
}

async function mainWindow(overrides: Partial<RegisterHandoffDeps> = {}) {
  let deliver: (message: ShellEventMessage) => void = () => undefined;
  const order: string[] = [];
  const deps: RegisterHandoffDeps = {
    events: {
      listen: async (event, handler) => {
        expect(event).toBe(REGISTER_HANDOFF_EVENT);
        deliver = handler;
        return async () => undefined;
      },
    },
    refreshStorage: vi.fn(async () => void order.push('storage')),
    signInChat: vi.fn(async () => (order.push('chat'), true)),
    awaitingSignIn: () => true,
    signedIn: vi.fn((message: string) => void order.push(`home:${message}`)),
    failed: vi.fn(),
    ...overrides,
  };
  await listenForRegisterHandoff(deps);
  return { deps, order, send: (source: string, payload: unknown = { message: '注册成功' }) => deliver({ source, payload }) };
}

describe('the main window taking over a registration', () => {
  it('reads the stored session the register window wrote, signs its chat in, then shows home with the server text', async () => {
    const main = await mainWindow();
    main.send('modal-register');
    await vi.waitFor(() => expect(main.order).toEqual(['storage', 'chat', 'home:注册成功']));
    expect(main.deps.failed).not.toHaveBeenCalled();
  });

  it.each([
    ['another window', 'modal-forgot-password'],
    ['the native side', ''],
  ])('does not hear %s', async (_who, source) => {
    const main = await mainWindow();
    main.send(source);
    await Promise.resolve();
    expect(main.deps.refreshStorage).not.toHaveBeenCalled();
    expect(main.deps.signedIn).not.toHaveBeenCalled();
  });

  it('stays at the sign-in view with the reason when its chat cannot sign in', async () => {
    const main = await mainWindow({ signInChat: async () => false });
    main.send('modal-register');
    await vi.waitFor(() => expect(main.deps.failed).toHaveBeenCalledWith('注册成功，但聊天服务登录失败，请重新登录'));
    expect(main.deps.signedIn).not.toHaveBeenCalled();
  });

  it('lets a sign-in that the user finished meanwhile stand, and takes one handoff at a time', async () => {
    const storage = deferred<void>();
    let atSignIn = true;
    const asked = vi.fn(() => atSignIn);
    const main = await mainWindow({ refreshStorage: vi.fn(() => storage.promise), awaitingSignIn: asked });
    main.send('modal-register');
    main.send('modal-register');
    atSignIn = false;
    storage.resolve();
    // Asked on arrival of the first (the second is not taken), then once more after the storage was read.
    await vi.waitFor(() => expect(asked).toHaveBeenCalledTimes(2));
    expect(main.deps.refreshStorage).toHaveBeenCalledTimes(1);
    expect(main.deps.signInChat).not.toHaveBeenCalled();
    expect(main.deps.signedIn).not.toHaveBeenCalled();
  });
});
