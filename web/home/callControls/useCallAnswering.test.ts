import { describe, expect, it, vi } from 'vitest';
import { callControlsKit } from '../../test-support/callControlsKit';

describe('answering', () => {
  it('opens the caller’s conversation before the engine accepts, then clears the attention', async () => {
    const { controls, session, order, kit } = callControlsKit();
    Object.assign(session, { visible: true, phase: 'incoming', callType: 'audio', peerUserId: 'bob', attentionId: 'call::1' });
    await controls.acceptCall();
    expect(order).toEqual(['open C2Cbob', 'accept']);
    expect(kit.neighbours.attention.syncIncomingCallAttention).toHaveBeenLastCalledWith(null);
  });

  it('a refused camera keeps the call ringing, says why and lets the next answer run', async () => {
    const { controls, session, calls, kit } = callControlsKit({ requestMediaPermission: vi.fn(async (kind) => ({ granted: kind !== 'camera' })) });
    Object.assign(session, { visible: true, phase: 'incoming', callType: 'video', peerUserId: 'bob' });
    await controls.acceptCall();
    expect(kit.toast.error).toHaveBeenCalledWith('需要摄像头权限');
    expect(calls.acceptIncomingCall).not.toHaveBeenCalled();
    expect(controls.ui.acceptLoading).toBe(false);
  });
});
