import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils';
import { imService, type GroupProfile } from '../../chat-service';
import { GroupRegistryApi } from '../../contacts/services/groupRegistryApi';
import { chatMessage } from '../testing/chatMessageFixture';
import { deferred, groupProfile } from '../testing/groupProfileFixture';
import ChatCenterPane from './ChatCenterPane.vue';

const NOW = new Date('2026-12-16T08:00:00Z').getTime();
const MUTED = '你已被禁言，暂时无法发言';

const conversation = (id: string) => ({
  id,
  kind: id.startsWith('GROUP') ? ('group' as const) : ('c2c' as const),
  ...(id.startsWith('C2C') ? { userId: id.slice(3) } : {}),
  title: id.replace(/^(GROUP|C2C)/, ''),
  avatar: '',
  online: false,
  pinned: false,
  muted: false,
});

const mounted: VueWrapper[] = [];
let profiles: Map<string, ReturnType<typeof deferred<GroupProfile | null>>>;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'], now: NOW });
  profiles = new Map();
  vi.spyOn(imService, 'getGroupProfile').mockImplementation((groupID: string) => {
    const answer = profiles.get(groupID) ?? deferred<GroupProfile | null>();
    profiles.set(groupID, answer);
    return answer.promise;
  });
  vi.spyOn(GroupRegistryApi, 'resolveByImGroupId').mockResolvedValue(null);
});

afterEach(() => {
  for (const wrapper of mounted.splice(0)) wrapper.unmount();
  vi.restoreAllMocks();
  vi.useRealTimers();
  document.body.innerHTML = '';
});

// The list and the side panel have tests of their own; here they only take up their place.
function mountPane(props: Partial<InstanceType<typeof ChatCenterPane>['$props']>) {
  const wrapper = mount(ChatCenterPane, {
    props: { conversation: null, canCallButtons: true, ...props },
    attachTo: document.body,
    global: { stubs: { MessageList: true, GroupChatSidebar: true, GroupManageDialog: true } },
  });
  mounted.push(wrapper);
  return wrapper;
}

/** Answers every profile request of the group made so far (the header and the pane each ask). */
async function answer(groupID: string, profile: GroupProfile | null): Promise<void> {
  await vi.waitFor(() => expect(profiles.has(groupID)).toBe(true));
  profiles.get(groupID)!.resolve(profile);
  await flushPromises();
}

const composerBanner = (wrapper: VueWrapper) => (wrapper.find('.chat-composer-banner').exists() ? wrapper.find('.chat-composer-banner').text() : '');
const callButtonsEnabled = (wrapper: VueWrapper) =>
  wrapper.findAll<HTMLButtonElement>('button[aria-label="群语音通话"], button[aria-label="群视频通话"]').map((button) => !button.element.disabled);
const noticeDialog = () => document.querySelector('[data-dialog="group-profile-detail"]');

describe('ChatCenterPane', () => {
  it('opens the notice from its banner, read only, and closes it with another conversation', async () => {
    const wrapper = mountPane({ conversation: conversation('GROUPa') });
    await answer('a', groupProfile('a', { notice: '周五晚上聚餐' }));
    const banner = wrapper.find('.chat-notice');
    expect(banner.text()).toContain('周五晚上聚餐');
    await banner.trigger('click');
    expect(noticeDialog()?.querySelector('h3')?.textContent).toBe('群公告');
    expect(noticeDialog()?.textContent).toContain('周五晚上聚餐');
    expect([...noticeDialog()!.querySelectorAll('button')].map((button) => button.textContent)).toEqual(['关闭']);

    document.querySelector<HTMLButtonElement>('[data-dialog="group-profile-detail"] button')!.click();
    await flushPromises();
    expect(noticeDialog()).toBeNull();
    await banner.trigger('click');
    await wrapper.setProps({ conversation: conversation('GROUPb') });
    expect(noticeDialog()).toBeNull();
  });

  it.each([
    ['in seconds', (endMs: number) => Math.floor(endMs / 1000), 60_000],
    ['in milliseconds', (endMs: number) => endMs, 90_000],
    ['beyond the longest timer', (endMs: number) => Math.floor(endMs / 1000), 40 * 24 * 3600_000],
  ])('a mute ending at a time given %s lifts itself when that time comes', async (_form, asMuteTime, lengthMs) => {
    const wrapper = mountPane({ conversation: conversation('GROUPa') });
    await answer('a', groupProfile('a', { selfMuteTime: asMuteTime(NOW + lengthMs) }));
    expect(composerBanner(wrapper)).toBe(MUTED);
    expect(callButtonsEnabled(wrapper)).toEqual([false, false]);

    await vi.advanceTimersByTimeAsync(lengthMs - 1000);
    expect(composerBanner(wrapper)).toBe(MUTED);
    await vi.advanceTimersByTimeAsync(1000);
    expect(composerBanner(wrapper)).toBe('');
    expect(callButtonsEnabled(wrapper)).toEqual([true, true]);
    expect(wrapper.find<HTMLElement>('.composer-input').element.getAttribute('contenteditable')).toBe('true');
  });

  it("shows nothing of the last group's notice or mute while the next group's profile loads", async () => {
    const wrapper = mountPane({ conversation: conversation('GROUPa') });
    await answer('a', groupProfile('a', { notice: '只在 A 群', selfMuteTime: 600 }));
    expect(composerBanner(wrapper)).toBe(MUTED);

    await wrapper.setProps({ conversation: conversation('GROUPb') });
    expect(wrapper.find('.chat-notice').exists()).toBe(false);
    expect(composerBanner(wrapper)).toBe('');
    await answer('b', groupProfile('b', { muteAllMembers: true }));
    expect(composerBanner(wrapper)).toBe('当前群已开启全员禁言');
  });

  it.each<[string, Record<string, unknown>, string[]]>([
    ['a reply', { replyMessage: chatMessage({ text: '明天见', isSelf: false, nick: 'Bob' }) }, ['回复 bob', '明天见', 'composer']],
    ['an edit and a reply', { editMessage: chatMessage({ text: '原来的话' }), replyMessage: chatMessage({ text: '明天见' }) }, ['编辑消息', '原来的话', 'composer']],
    ['multi-select with nothing chosen', { multiSelectMode: true, replyMessage: chatMessage({ text: '明天见' }) }, ['已选 0 项', '转发 off', '删除 off', '取消 on']],
    ['multi-select with two chosen', { multiSelectMode: true, selectedMessageIds: ['m1', 'm2'] }, ['已选 2 项', '转发 on', '删除 on', '取消 on']],
  ])('below the messages with %s', async (_mode, props, expected) => {
    const wrapper = mountPane({ conversation: conversation('C2Cbob'), isFriend: true, ...props });
    await flushPromises();
    const shown: string[] = [];
    const bar = wrapper.find('.chat-quote-bar');
    if (bar.exists()) shown.push(bar.find('strong').text(), bar.find('.chat-quote-summary').text());
    const panel = wrapper.find('.chat-multi-select');
    if (panel.exists()) {
      shown.push(panel.find('strong').text());
      for (const button of panel.findAll<HTMLButtonElement>('button')) shown.push(`${button.text()} ${button.element.disabled ? 'off' : 'on'}`);
    }
    if (wrapper.find('.chat-composer').exists()) shown.push('composer');
    expect(shown).toEqual(expected);
  });
});
