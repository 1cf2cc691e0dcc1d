import { afterEach, describe, expect, it, vi } from 'vitest';
import { computed, effectScope, nextTick } from 'vue';
import { homeKit } from '../test-support/homeKit';
import { conversationItem } from '../test-support/homeKit';
import { replaceConversationItems } from './conversationRows';
import { clampBannerPosition, C2C_VOICE_BANNER_SIZE, formatCallTimer, useCallControls, type CallControlDeps } from './useCallControls';
import { alignedPreference } from '../calls/callDevices';
import { useCallDevices } from './useCallDevices';

let dispose: (() => void) | null = null;
afterEach(() => {
  dispose?.();
  dispose = null;
  vi.useRealTimers();
});

function callKit(overrides: Partial<CallControlDeps> = {}) {
  const kit = homeKit({ storage: { im_user_id: 'me' } });
  const scope = effectScope();
  const order: string[] = [];
  const deps: CallControlDeps = {
    requestMediaPermission: vi.fn(async () => ({ granted: true })),
    getGroupMemberProfile: vi.fn(async () => null),
    getUserProfiles: vi.fn(async () => []),
    openConversation: vi.fn(async (id: string) => void order.push(`open ${id}`)),
    refreshGroupRole: vi.fn(async () => false),
    callPeerLabel: computed(() => 'Bob'),
    callPeerAvatar: computed(() => ''),
    callConversationId: computed(() => 'C2Cbob'),
    debugLog: () => undefined,
    platform: 'web',
    viewport: () => ({ width: 1280, height: 800 }),
    ...overrides,
  };
  const controls = scope.run(() => useCallControls(kit.ctx, deps))!;
  const calls = kit.neighbours.calls;
  vi.mocked(calls.acceptIncomingCall).mockImplementation(async () => void order.push('accept'));
  dispose = () => {
    scope.stop();
    kit.dispose();
  };
  const session = calls.session as unknown as Record<string, unknown>;
  return { kit, controls, deps, calls, session, order };
}

describe('answering', () => {
  it('opens the caller’s conversation before the engine accepts, then clears the attention', async () => {
    const { controls, session, order, kit } = callKit();
    Object.assign(session, { visible: true, phase: 'incoming', callType: 'audio', peerUserId: 'bob', attentionId: 'call::1' });
    await controls.acceptCall();
    expect(order).toEqual(['open C2Cbob', 'accept']);
    expect(kit.neighbours.attention.syncIncomingCallAttention).toHaveBeenLastCalledWith(null);
  });

  it('a refused camera keeps the call ringing, says why and lets the next answer run', async () => {
    const { controls, session, calls, kit } = callKit({ requestMediaPermission: vi.fn(async (kind) => ({ granted: kind !== 'camera' })) });
    Object.assign(session, { visible: true, phase: 'incoming', callType: 'video', peerUserId: 'bob' });
    await controls.acceptCall();
    expect(kit.toast.error).toHaveBeenCalledWith('需要摄像头权限');
    expect(calls.acceptIncomingCall).not.toHaveBeenCalled();
    expect(controls.ui.acceptLoading).toBe(false);
  });
});

describe('placing calls', () => {
  it('a plain member of a group without member calls gets a warning and no picker', async () => {
    const { controls, kit } = callKit();
    kit.state.conversationRows = replaceConversationItems([], [conversationItem('GROUPteam', { title: 'Team' })]);
    kit.state.currentConversationId = 'GROUPteam';
    await controls.startAudioCall();
    expect(kit.toast.warning).toHaveBeenCalledWith('当前群设置不允许你发起群语音');
    expect(controls.ui.groupCallPickerOpen).toBe(false);
  });

  it.each([
    ['another conversation', 'C2Cbob'],
    ['none', ''],
  ])('the group call picker closes when the open conversation changes to %s', async (_name, nextId) => {
    const { controls, kit } = callKit({ refreshGroupRole: vi.fn(async () => true) });
    kit.state.conversationRows = replaceConversationItems([], [conversationItem('GROUPteam', { title: 'Team' })]);
    kit.state.currentConversationId = 'GROUPteam';
    await controls.startVideoCall();
    expect(controls.ui.groupCallPickerOpen).toBe(true);
    kit.state.currentConversationId = nextId;
    await nextTick();
    expect(controls.ui.groupCallPickerOpen).toBe(false);
  });

  it('a group role answered after the user moved on opens no picker', async () => {
    let answerRole: (allowed: boolean) => void = () => undefined;
    const refreshGroupRole = vi.fn(() => new Promise<boolean>((resolve) => (answerRole = resolve)));
    const { controls, kit } = callKit({ refreshGroupRole });
    kit.state.conversationRows = replaceConversationItems([], [conversationItem('GROUPteam', { title: 'Team' }), conversationItem('C2Cbob', { title: 'Bob', userId: 'bob' })]);
    kit.state.currentConversationId = 'GROUPteam';
    const starting = controls.startAudioCall();
    kit.state.currentConversationId = 'C2Cbob';
    await nextTick();
    answerRole(true);
    await starting;
    expect(controls.ui.groupCallPickerOpen).toBe(false);
  });

  it('refuses more than eight chosen members and places nothing', async () => {
    const { controls, kit, calls } = callKit();
    kit.state.conversationRows = replaceConversationItems([], [conversationItem('GROUPteam', { title: 'Team' })]);
    kit.state.currentConversationId = 'GROUPteam';
    await controls.startGroupCallFromPicker(Array.from({ length: 10 }, (_, index) => `u${index}`));
    expect(kit.toast.warning).toHaveBeenCalledWith('最多只能选择 8 人');
    expect(calls.startGroupCall).not.toHaveBeenCalled();
  });

  it('a failing start shows the call service’s own text and frees the buttons', async () => {
    const { controls, kit, calls } = callKit();
    kit.state.conversationRows = replaceConversationItems([], [conversationItem('C2Cbob', { title: 'Bob', userId: 'bob' })]);
    kit.state.currentConversationId = 'C2Cbob';
    vi.mocked(calls.startC2CCall).mockRejectedValueOnce(new Error('当前已有通话进行中'));
    await controls.startVideoCall();
    expect(kit.toast.error).toHaveBeenCalledWith('当前已有通话进行中');
    expect(controls.ui.callLoadingKind).toBeNull();
  });
});

describe('the group call line of the chat header', () => {
  const ongoingCall = { callId: 'c1', roomId: '', participantCount: 2, mediaType: 'audio', sourceKey: 'groupCall' };

  it.each([
    { name: 'a running call the user is not in', call: {}, expected: { text: '2人正在通话', joinable: true, mode: 'existing-call' }, joins: true },
    { name: 'the call ringing for the user', call: { visible: true, phase: 'incoming', callId: 'c1' }, expected: { joinable: true, mode: 'incoming-session' }, accepts: true },
    // Joining again the call the user is in would only be refused: the button brings the call back instead.
    { name: 'the call the user is in', call: { visible: true, phase: 'connected', callId: 'vk_1' }, expected: { text: '2人正在通话', mode: 'active-session' }, expands: true },
  ])('$name', async ({ call, expected, joins, accepts, expands }) => {
    const { controls, session, calls, kit } = callKit();
    kit.state.conversationRows = replaceConversationItems([], [conversationItem('GROUPteam', { title: 'Team' })]);
    kit.state.currentConversationId = 'GROUPteam';
    kit.state.openGroupProfile = { groupID: 'team', ongoingCall } as unknown as typeof kit.state.openGroupProfile;
    Object.assign(session, { conversationType: 'group', groupId: 'team', callType: 'audio', ...call });
    controls.ui.groupVoiceFloatShown = true;
    expect(controls.groupCallStatus.value).toMatchObject({ visible: true, ...expected });

    await controls.joinGroupCall();
    expect(vi.mocked(calls.joinExistingGroupCall).mock.calls).toEqual(joins ? [[{ callId: 'c1', roomId: '', groupId: 'team', mediaType: 'audio' }]] : []);
    expect(calls.acceptIncomingCall).toHaveBeenCalledTimes(accepts ? 1 : 0);
    expect(controls.ui.groupVoiceFloatShown).toBe(!expands);
  });
});

describe('voice bars and timer', () => {
  it('counts the connected time of a one-to-one voice call and resets when it ends', async () => {
    vi.useFakeTimers();
    const { controls, session, kit } = callKit();
    Object.assign(session, { visible: true, phase: 'connected', callType: 'audio', conversationType: 'c2c' });
    await kit.ctx.nextTick();
    expect(controls.timerText.value).toBe('00:00');
    vi.advanceTimersByTime(65_000);
    expect(controls.timerText.value).toBe('01:05');
    Object.assign(session, { visible: false, phase: 'idle' });
    await kit.ctx.nextTick();
    expect(controls.timerText.value).toBe('00:00');
    expect(formatCallTimer(6000)).toBe('100:00');
  });

  it('keeps a bar inside a narrow window', () => {
    expect(clampBannerPosition({ x: 200, y: 900 }, C2C_VOICE_BANNER_SIZE, { width: 380, height: 800 })).toEqual({ x: 12, y: 656 });
  });
});

describe('device catalogs', () => {
  it.each([
    { name: 'a listed choice stays', preference: 'usb', list: [{ deviceId: 'usb', label: 'USB' }], expected: 'usb' },
    { name: 'an unlisted choice goes', preference: 'gone', list: [{ deviceId: 'usb', label: 'USB' }], expected: '' },
    { name: 'a list without real ids proves nothing', preference: 'usb', list: [], expected: 'usb' },
  ])('$name', ({ preference, list, expected }) => {
    expect(alignedPreference(preference, list)).toBe(expected);
  });

  it('a refresh stores the catalog, drops a camera no longer listed and announces it', async () => {
    const kit = homeKit({ storage: { call_preferred_camera_id: 'gone', call_preferred_microphone_id: 'mic' } });
    dispose = kit.dispose;
    vi.mocked(kit.neighbours.calls.listAvailableDeviceCatalog).mockResolvedValue({
      microphones: [{ deviceId: 'mic', label: 'Mic' }],
      cameras: [{ deviceId: 'cam', label: 'Cam' }],
      defaultMicrophoneId: 'mic',
      defaultCameraId: 'cam',
      refreshedAt: 5,
    });
    const announced: unknown[] = [];
    window.addEventListener('vk:call-device-catalog-updated', (event) => announced.push((event as CustomEvent).detail));
    const devices = useCallDevices(kit.ctx, { ensurePermission: async () => undefined, mediaDevices: () => undefined, emitShellEvent: null, page: window, now: () => 9 });
    await devices.refreshCallDeviceCatalog();
    expect(kit.storage.get('call_preferred_camera_id')).toBeNull();
    expect(kit.storage.get('call_preferred_microphone_id')).toBe('mic');
    expect(announced).toHaveLength(1);
    expect(kit.neighbours.calls.syncPreferredDevices).toHaveBeenCalled();
  });
});
