import { describe, expect, it, vi } from 'vitest';
import { newParticipant } from '../../calls/service/callSession';
import { callControlsKit } from '../../test-support/callControlsKit';

const others = (count: number) => Array.from({ length: count }, (_, index) => newParticipant(`u${index}`));

describe('inviting into the running group call', () => {
  it('a call with eight others takes nobody more and says how large a call may be', () => {
    const { controls, session, kit } = callControlsKit();
    Object.assign(session, { visible: true, phase: 'connected', conversationType: 'group', groupId: 'team', participants: [newParticipant('me'), ...others(8)] });
    expect(controls.canInviteMembers.value).toBe(false);
    expect(controls.inviteRemaining.value).toBe(0);
    controls.checkInviteCapacity();
    expect(kit.toast.warning).toHaveBeenCalledWith('群音视频最多支持 9 人');
  });

  it('refuses more than the places left, and counts a confirmed invitation', async () => {
    const { controls, session, calls, kit } = callControlsKit();
    Object.assign(session, { visible: true, phase: 'connected', conversationType: 'group', groupId: 'team', participants: [newParticipant('me'), ...others(6)] });
    expect(controls.inviteExcludedUserIds.value).toEqual(['u0', 'u1', 'u2', 'u3', 'u4', 'u5']);
    await controls.inviteIntoGroupCall(['a', 'b', 'c']);
    expect(kit.toast.warning).toHaveBeenCalledWith('当前最多还能邀请 2 人');
    expect(calls.inviteUsersToCurrentGroupCall).not.toHaveBeenCalled();
    await controls.inviteIntoGroupCall(['a', ' a ', 'b']);
    expect(vi.mocked(calls.inviteUsersToCurrentGroupCall).mock.calls[0]?.[0]).toEqual(['a', 'b']);
    expect(controls.ui.inviteSuccessToken).toBe(1);
    expect(controls.ui.inviteLoading).toBe(false);
  });
});
