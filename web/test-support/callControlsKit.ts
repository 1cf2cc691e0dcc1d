import { onTestFinished, vi } from 'vitest';
import { computed, effectScope } from 'vue';
import { useCallControls, type CallControlDeps } from '../home/callControls/useCallControls';
import { homeKit } from './homeKit';

/**
 * The main window's call controls over a home kit signed in as "me", with a call to "bob" as the
 * call's conversation; `order` records the conversation opening and the engine's accept in turn.
 * Everything is torn down when the test finishes.
 */
export function callControlsKit(overrides: Partial<CallControlDeps> = {}) {
  const kit = homeKit({ storage: { im_user_id: 'me' } });
  const scope = effectScope();
  const order: string[] = [];
  const deps: CallControlDeps = {
    requestMediaPermission: vi.fn(async () => ({ granted: true })),
    getGroupMemberProfile: vi.fn(async () => null),
    getUserProfiles: vi.fn(async () => []),
    openConversation: vi.fn(async (id: string) => void order.push(`open ${id}`)),
    refreshGroupRole: vi.fn(async () => false),
    callConversationId: computed(() => 'C2Cbob'),
    debugLog: () => undefined,
    platform: 'web',
    viewport: () => ({ width: 1280, height: 800 }),
    ...overrides,
  };
  const controls = scope.run(() => useCallControls(kit.ctx, deps))!;
  const calls = kit.neighbours.calls;
  vi.mocked(calls.acceptIncomingCall).mockImplementation(async () => void order.push('accept'));
  onTestFinished(() => {
    scope.stop();
    kit.dispose();
  });
  const session = calls.session as unknown as Record<string, unknown>;
  return { kit, controls, deps, calls, session, order };
}
