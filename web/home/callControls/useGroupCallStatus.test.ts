import { describe, expect, it, vi } from 'vitest';
import { callControlsKit } from '../../test-support/callControlsKit';
import { conversationItem } from '../../test-support/homeKit';
import { replaceConversationItems } from '../state/conversationRows';

describe('the group call line of the chat header', () => {
  const ongoingCall = { callId: 'c1', roomId: '', participantCount: 2, mediaType: 'audio', sourceKey: 'groupCall' };

  it.each([
    { name: 'a running call the user is not in', call: {}, expected: { text: '2人正在通话', joinable: true, mode: 'existing-call' }, joins: true },
    { name: 'the call ringing for the user', call: { visible: true, phase: 'incoming', callId: 'c1' }, expected: { joinable: true, mode: 'incoming-session' }, accepts: true },
    // Joining again the call the user is in would only be refused: the button brings the call back instead.
    { name: 'the call the user is in', call: { visible: true, phase: 'connected', callId: 'vk_1' }, expected: { text: '2人正在通话', mode: 'active-session' }, expands: true },
  ])('$name', async ({ call, expected, joins, accepts, expands }) => {
    const { controls, session, calls, kit } = callControlsKit();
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

  it('joins the call of the group where join was pressed, though another conversation opened while the devices were asked', async () => {
    let grant: (answer: { granted: boolean }) => void = () => undefined;
    const { controls, calls, kit } = callControlsKit({ requestMediaPermission: vi.fn(() => new Promise<{ granted: boolean }>((resolve) => (grant = resolve))) });
    kit.state.conversationRows = replaceConversationItems([], [conversationItem('GROUPteam', { title: 'Team' }), conversationItem('GROUPother', { title: 'Other' })]);
    kit.state.currentConversationId = 'GROUPteam';
    kit.state.openGroupProfile = { groupID: 'team', ongoingCall } as unknown as typeof kit.state.openGroupProfile;
    const joining = controls.joinGroupCall();
    kit.state.currentConversationId = 'GROUPother';
    grant({ granted: true });
    await joining;
    expect(vi.mocked(calls.joinExistingGroupCall).mock.calls).toEqual([[{ callId: 'c1', roomId: '', groupId: 'team', mediaType: 'audio' }]]);
  });
});
