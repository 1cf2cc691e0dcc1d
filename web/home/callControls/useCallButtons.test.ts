import { describe, expect, it, vi } from 'vitest';
import { nextTick } from 'vue';
import { callControlsKit } from '../../test-support/callControlsKit';
import { conversationItem } from '../../test-support/homeKit';
import { replaceConversationItems } from '../state/conversationRows';

type Controls = ReturnType<typeof callControlsKit>['controls'];

describe('placing calls', () => {
  it('a plain member of a group without member calls gets a warning and no picker', async () => {
    const { controls, kit } = callControlsKit();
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
    const { controls, kit } = callControlsKit({ refreshGroupRole: vi.fn(async () => true) });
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
    const { controls, kit } = callControlsKit({ refreshGroupRole });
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
    const { controls, kit, calls } = callControlsKit();
    kit.state.conversationRows = replaceConversationItems([], [conversationItem('GROUPteam', { title: 'Team' })]);
    kit.state.currentConversationId = 'GROUPteam';
    await controls.startGroupCallFromPicker(Array.from({ length: 10 }, (_, index) => `u${index}`));
    expect(kit.toast.warning).toHaveBeenCalledWith('最多只能选择 8 人');
    expect(calls.startGroupCall).not.toHaveBeenCalled();
  });

  it.each([
    { name: 'one-to-one', conversation: conversationItem('C2Cbob', { title: 'Bob', userId: 'bob' }), start: 'startC2CCall', press: (controls: Controls) => controls.startAudioCall() },
    { name: 'group', conversation: conversationItem('GROUPteam', { title: 'Team' }), start: 'startGroupCall', press: (controls: Controls) => controls.startGroupCallFromPicker(['bob']) },
  ] as const)('a second $name press while the devices are asked places one call and keeps the buttons busy until it is placed', async ({ conversation, start, press }) => {
    const grants: ((answer: { granted: boolean }) => void)[] = [];
    const { controls, kit, calls } = callControlsKit({ requestMediaPermission: vi.fn(() => new Promise<{ granted: boolean }>((resolve) => void grants.push(resolve))) });
    kit.state.conversationRows = replaceConversationItems([], [conversation]);
    kit.state.currentConversationId = conversation.id;
    let placed: () => void = () => undefined;
    vi.mocked(calls[start]).mockImplementation(() => new Promise<void>((resolve) => (placed = resolve)));
    const presses = [press(controls), press(controls)];
    await vi.waitFor(() => expect(grants).toHaveLength(2));
    for (const grant of grants) grant({ granted: true });
    await vi.waitFor(() => expect(calls[start]).toHaveBeenCalled());
    await Promise.race([Promise.all(presses), new Promise((resolve) => setTimeout(resolve, 20))]);
    expect(calls[start]).toHaveBeenCalledOnce();
    expect(controls.ui.callLoadingKind).toBe('audio');
    placed();
    await Promise.all(presses);
    expect(controls.ui.callLoadingKind).toBeNull();
    expect(kit.toast.error).not.toHaveBeenCalled();
  });

  it('a failing start shows the call service’s own text and frees the buttons', async () => {
    const { controls, kit, calls } = callControlsKit();
    kit.state.conversationRows = replaceConversationItems([], [conversationItem('C2Cbob', { title: 'Bob', userId: 'bob' })]);
    kit.state.currentConversationId = 'C2Cbob';
    vi.mocked(calls.startC2CCall).mockRejectedValueOnce(new Error('当前已有通话进行中'));
    await controls.startVideoCall();
    expect(kit.toast.error).toHaveBeenCalledWith('当前已有通话进行中');
    expect(controls.ui.callLoadingKind).toBeNull();
  });
});
