import { mount, type VueWrapper } from '@vue/test-utils';
import { afterEach, describe, expect, it } from 'vitest';
import { nextTick } from 'vue';
import { clampCardSize, groupTileViewIds } from './callOverlayRules';
import type { GroupCallMemberView } from '../service/callSession';
import CallSessionOverlay from './CallSessionOverlay.vue';
import GroupCallMemberPicker from './GroupCallMemberPicker.vue';
import GroupCallOverlay from './GroupCallOverlay.vue';
import type { MemberSource } from './groupCallMembers';
import { hasBlockingOverlay } from '../../shell/child-windows/blockingOverlay';

const mounted: VueWrapper[] = [];

afterEach(() => {
  for (const wrapper of mounted.splice(0)) wrapper.unmount();
  document.body.innerHTML = '';
});

function mountOn<T>(component: T, props: Record<string, unknown>): VueWrapper {
  const wrapper = mount(component as never, { props: props as never, attachTo: document.body });
  mounted.push(wrapper);
  return wrapper;
}

function buttons(): string[] {
  return [...document.body.querySelectorAll('button')].map((button) => button.textContent?.trim() ?? '');
}

function button(text: string): HTMLButtonElement {
  const found = [...document.body.querySelectorAll<HTMLButtonElement>('button')].find((candidate) => candidate.textContent?.trim() === text);
  if (!found) throw new Error(`no button ${text}: ${buttons().join(', ')}`);
  return found;
}

const escape = () => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));

describe('one-to-one call overlay', () => {
  it.each([
    { name: 'an incoming video call answers or refuses; Escape refuses', props: { phase: 'incoming', callType: 'video' }, shown: ['拒绝', '接听'], escape: 'reject' },
    { name: 'an outgoing audio call can float; Escape floats it', props: { phase: 'calling', callType: 'audio' }, shown: ['浮窗', '开启麦克风', '取消'], escape: 'minimize' },
    { name: 'an outgoing video call cannot float; Escape cancels', props: { phase: 'calling', callType: 'video' }, shown: ['开启麦克风', '开启摄像头', '取消'], escape: 'hangup' },
  ])('$name', async ({ props, shown, escape: expected }) => {
    const wrapper = mountOn(CallSessionOverlay, { open: true, ...props });
    expect(buttons()).toEqual(shown);
    escape();
    expect(Object.keys(wrapper.emitted())).toContain(expected);
  });

  it('names a missing device and disables its button; names an unknown peer', () => {
    mountOn(CallSessionOverlay, { open: true, phase: 'connected', callType: 'video', localMicAvailable: false, localCameraAvailable: false });
    expect(button('无麦克风设备').disabled).toBe(true);
    expect(button('无摄像头设备').disabled).toBe(true);
    expect(document.body.textContent).toContain('未知联系人');
  });

  it('swaps the pictures only while the own camera is on, and reports the swapped elements', async () => {
    const wrapper = mountOn(CallSessionOverlay, { open: true, phase: 'connected', callType: 'video', localCameraEnabled: false });
    await nextTick();
    document.getElementById('vk-call-local-view')?.click();
    await nextTick();
    expect(document.getElementById('vk-call-local-main-view')).toBeNull();
    await wrapper.setProps({ localCameraEnabled: true });
    document.getElementById('vk-call-local-view')?.click();
    await nextTick();
    await nextTick();
    expect(document.getElementById('vk-call-local-main-view')).not.toBeNull();
    const reports = wrapper.emitted('surface-ready') as [{ localViewId: string; remoteViewId: string }][];
    expect(reports.at(-1)?.[0]).toEqual({ localViewId: 'vk-call-local-main-view', remoteViewId: 'vk-call-remote-mini-view', forceRefresh: true });
  });

  it('keeps a resized card within the page', () => {
    expect(clampCardSize(100, 100, { width: 1400, height: 600 }, { width: 720, height: 520 })).toEqual({ width: 720, height: 520 });
    expect(clampCardSize(5000, 5000, { width: 1400, height: 900 }, { width: 720, height: 520 })).toEqual({ width: 1368, height: 868 });
  });
});

function member(userId: string, flags: Partial<GroupCallMemberView> = {}): GroupCallMemberView {
  return { userId, accepted: true, joined: true, audioEnabled: true, videoEnabled: false, speaking: false, displayName: userId.toUpperCase(), avatar: '', isSelf: false, ...flags };
}

describe('group call overlay', () => {
  it('gives distinct tile elements to ids that read alike once cleaned', () => {
    expect([...groupTileViewIds(['user.01', 'user_01', 'user:01']).values()]).toEqual(['vk-group-call-thumb-user_01', 'vk-group-call-thumb-user_01-2', 'vk-group-call-thumb-user_01-3']);
  });

  it('shows a stage once someone turns the camera on, and a tile click moves that member to it', async () => {
    const wrapper = mountOn(GroupCallOverlay, { open: true, phase: 'connected', callType: 'audio', participants: [member('me', { isSelf: true }), member('ann'), member('bo')] });
    await nextTick();
    expect(buttons()).toContain('浮窗');
    expect(document.querySelector('.call-group-stage')).toBeNull();
    await wrapper.setProps({ localCameraEnabled: true, participants: [member('me', { isSelf: true, videoEnabled: true }), member('ann', { videoEnabled: true }), member('bo')] });
    await nextTick();
    expect(buttons()).not.toContain('浮窗');
    expect(document.getElementById('vk-group-call-stage-local-view')).not.toBeNull();
    expect(document.getElementById('vk-group-call-thumb-ann')).not.toBeNull();
    (document.querySelector('[data-user-id="ann"]') as HTMLElement).click();
    await nextTick();
    await nextTick();
    const reports = wrapper.emitted('surface-ready') as [Record<string, unknown>][];
    expect(reports.at(-1)?.[0]).toMatchObject({ kind: 'group', stageUserId: 'ann', localViewId: 'vk-group-call-self-tile-view', thumbnailViewIds: [] });
    escape();
    expect(wrapper.emitted('hangup')).toHaveLength(1);
  });
});

describe('group video call overlay', () => {
  it('before anyone shows a picture the own camera opens into the own tile, and moves to the stage once it shows', async () => {
    const wrapper = mountOn(GroupCallOverlay, { open: true, phase: 'calling', callType: 'video', participants: [member('me', { isSelf: true }), member('ann'), member('bo')] });
    await nextTick();
    await nextTick();
    const lastReport = () => (wrapper.emitted('surface-ready') as [Record<string, unknown>][]).at(-1)?.[0];
    expect(document.querySelector('.call-group-stage')).toBeNull();
    expect(document.getElementById('vk-group-call-self-tile-view')).not.toBeNull();
    expect(lastReport()).toMatchObject({ localViewId: 'vk-group-call-self-tile-view' });

    await wrapper.setProps({ localCameraEnabled: true, participants: [member('me', { isSelf: true, videoEnabled: true }), member('ann'), member('bo')] });
    await nextTick();
    await nextTick();
    expect(document.getElementById('vk-group-call-stage-local-view')).not.toBeNull();
    expect(document.getElementById('vk-group-call-self-tile-view')).toBeNull();
    expect(lastReport()).toMatchObject({ localViewId: 'vk-group-call-stage-local-view', stageUserId: '' });
  });
});

function memberSource(count: number): MemberSource & { pages: number } {
  const all = Array.from({ length: count }, (_, index) => ({ userID: `u${index}`, nick: index === 0 ? '' : `Nick ${index}`, nameCard: '', avatar: '', role: 'Member', muteTime: 0 }));
  const source = {
    pages: 0,
    async getGroupMemberList(_group: string, size = 100, cursor: number | string = 0) {
      source.pages += 1;
      const start = Number(cursor) || 0;
      const list = all.slice(start, start + size);
      const next = start + size;
      return { list, nextSeq: next >= all.length ? '0' : String(next), finished: next >= all.length };
    },
    async getUserProfiles(ids: unknown[]) {
      return (ids as string[]).map((userID) => ({ userID, nick: `Profile ${userID}`, avatar: '', signature: '', gender: 0, location: '' }));
    },
    getLoginUserId: () => 'u1',
  };
  return source as never;
}

describe('call overlays and the window', () => {
  it.each([
    { name: 'one-to-one', component: CallSessionOverlay, props: { phase: 'connected', callType: 'audio' } },
    { name: 'group', component: GroupCallOverlay, props: { phase: 'connected', callType: 'audio', participants: [] } },
  ])('an open $name overlay keeps the window from taking Escape for itself', async ({ component, props }) => {
    const wrapper = mountOn(component, { open: false, ...props });
    expect(hasBlockingOverlay(document)).toBe(false);
    await wrapper.setProps({ open: true });
    expect(hasBlockingOverlay(document)).toBe(true);
  });
});

describe('group call member picker', () => {
  it('loads every page, leaves the user out and names members by remark, then profile', async () => {
    const source = memberSource(250);
    mountOn(GroupCallMemberPicker, { open: true, groupId: 'g', title: '选择群语音通话成员', confirmText: '发起群语音', maxSelectable: 2, source, friends: [{ userId: 'u2', remark: '老王' }] });
    await new Promise((resolve) => setTimeout(resolve, 0));
    await nextTick();
    expect(source.pages).toBe(3);
    const rows = [...document.querySelectorAll('.call-picker-row')].map((row) => row.textContent?.trim());
    expect(rows).toHaveLength(249);
    expect(rows.slice(0, 3)).toEqual(['PProfile u0', '老老王', 'NNick 3']);
  });

  it('stops at the limit with a warning and confirms the choice in order', async () => {
    const source = memberSource(5);
    const wrapper = mountOn(GroupCallMemberPicker, { open: true, groupId: 'g', title: 't', confirmText: '发起群语音', maxSelectable: 2, source });
    await new Promise((resolve) => setTimeout(resolve, 0));
    await nextTick();
    for (const id of ['u3', 'u0']) (document.querySelector(`[data-user-id="${id}"]`) as HTMLElement).click();
    await nextTick();
    expect((document.querySelector('[data-user-id="u4"]') as HTMLButtonElement).disabled).toBe(true);
    expect(document.body.textContent).toContain('2/2');
    button('发起群语音').click();
    expect(wrapper.emitted('confirm')).toEqual([[['u3', 'u0']]]);
  });

  it('with no place left says so and disables every row', async () => {
    mountOn(GroupCallMemberPicker, { open: true, groupId: 'g', title: 't', confirmText: 'x', maxSelectable: 0, source: memberSource(3) });
    await new Promise((resolve) => setTimeout(resolve, 0));
    await nextTick();
    expect(document.body.textContent).toContain('当前已达到群通话人数上限');
    expect([...document.querySelectorAll<HTMLButtonElement>('.call-picker-row')].every((row) => row.disabled)).toBe(true);
  });
});
