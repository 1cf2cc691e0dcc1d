import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils';
import { imService, type GroupProfile } from '../../chat-service';
import { GroupRegistryApi } from '../../contacts/services/groupRegistryApi';
import { deferred, groupProfile } from '../testing/groupProfileFixture';
import ChatSessionHeader from './ChatSessionHeader.vue';
import type { HeaderConversation } from './sessionHeaderRules';

const conversation = (id: string, fields: Partial<HeaderConversation> = {}): HeaderConversation => ({
  id,
  kind: id.startsWith('GROUP') ? 'group' : 'c2c',
  title: id.replace(/^(GROUP|C2C)/, ''),
  avatar: '',
  online: false,
  pinned: false,
  muted: false,
  ...fields,
});

const OWNER_OF = (groupID: string) => groupProfile(groupID, { role: 'Owner' });

const mounted: VueWrapper[] = [];
let profiles: Map<string, ReturnType<typeof deferred<GroupProfile | null>>>;

beforeEach(() => {
  profiles = new Map();
  vi.spyOn(imService, 'getGroupProfile').mockImplementation((groupID: string) => {
    const answer = profiles.get(groupID) ?? deferred<GroupProfile | null>();
    profiles.set(groupID, answer);
    return answer.promise;
  });
  vi.spyOn(GroupRegistryApi, 'resolveByImGroupId').mockImplementation(async (id) => ({ groupNo: `No.${String(id)}` }) as never);
});

afterEach(() => {
  for (const wrapper of mounted.splice(0)) wrapper.unmount();
  vi.restoreAllMocks();
  document.body.innerHTML = '';
});

function mountHeader(props: InstanceType<typeof ChatSessionHeader>['$props']) {
  const wrapper = mount(ChatSessionHeader, { props, attachTo: document.body });
  mounted.push(wrapper);
  return wrapper;
}

const answer = async (groupID: string, profile: GroupProfile | null) => {
  await vi.waitFor(() => expect(profiles.has(groupID)).toBe(true));
  profiles.get(groupID)!.resolve(profile);
  await flushPromises();
};
const buttonTitles = (wrapper: VueWrapper) => wrapper.findAll('.chat-session-actions button').map((button) => button.attributes('aria-label'));

describe('ChatSessionHeader', () => {
  it.each<[string, string, (wrapper: VueWrapper) => Promise<void>]>([
    ['the header mounts with the group already open', 'GROUPb', async () => undefined],
    [
      'the group is opened while another group still loads',
      'GROUPa',
      async (wrapper) => {
        await vi.waitFor(() => expect(profiles.has('a')).toBe(true));
        await wrapper.setProps({ conversation: conversation('GROUPb') });
        await answer('a', groupProfile('a'));
      },
    ],
    [
      'the group is opened again after a one-to-one chat',
      'GROUPa',
      async (wrapper) => {
        await answer('a', OWNER_OF('a'));
        await wrapper.setProps({ conversation: conversation('C2Cbob') });
        profiles.delete('b');
        await wrapper.setProps({ conversation: conversation('GROUPb') });
      },
    ],
  ])('an owner is offered 邀请好友 and 移除成员 when %s', async (_road, first, road) => {
    const wrapper = mountHeader({ conversation: conversation(first), canCallButtons: true });
    await road(wrapper);
    expect(buttonTitles(wrapper)).not.toContain('邀请好友');
    await answer('b', OWNER_OF('b'));
    expect(buttonTitles(wrapper)).toEqual(['搜索消息', '群语音通话', '群视频通话', '群成员', '邀请好友', '移除成员', '更多']);
    // Tooltips drawn by the page: a native one stays up over the dialog a button opens.
    const buttons = wrapper.findAll('.chat-session-actions button');
    expect(buttons.map((button) => button.attributes('data-tooltip'))).toEqual(buttonTitles(wrapper));
    expect(buttons.filter((button) => button.attributes('title') !== undefined)).toEqual([]);

    await wrapper.find('button[aria-label="更多"]').trigger('click');
    await flushPromises();
    expect(wrapper.find('.chat-session-card').text()).toContain('群b');
    await vi.waitFor(() => expect(wrapper.find('.chat-session-card').text()).toContain('群号：No.b'));
  });

  it('an ordinary member of the next group loses the rights the last group gave', async () => {
    const wrapper = mountHeader({ conversation: conversation('GROUPa') });
    await answer('a', OWNER_OF('a'));
    expect(buttonTitles(wrapper)).toContain('移除成员');
    await wrapper.setProps({ conversation: conversation('GROUPb') });
    expect(buttonTitles(wrapper)).not.toContain('移除成员');
    await answer('b', groupProfile('b'));
    expect(buttonTitles(wrapper)).toEqual(['搜索消息', '群成员', '更多']);
  });

  it('asks once for a group whose card is still loading when 更多 opens', async () => {
    const wrapper = mountHeader({ conversation: conversation('GROUPa') });
    await wrapper.find('button[aria-label="更多"]').trigger('click');
    expect(wrapper.find('.chat-session-card').text()).toContain('群号同步中...');
    await answer('a', OWNER_OF('a'));
    expect(vi.mocked(imService.getGroupProfile).mock.calls).toEqual([['a']]);
    await vi.waitFor(() => expect(wrapper.find('.chat-session-card').text()).toContain('群号：No.a'));
  });

  it('a one-to-one menu offers the friend and conversation actions and reports the chosen one', async () => {
    const wrapper = mountHeader({ conversation: conversation('C2Cbob', { online: true }), isFriend: true, showOnlineStatus: true });
    expect(wrapper.find('.chat-session-online').text()).toBe('在线');
    await wrapper.setProps({ isPeerTyping: true });
    expect(wrapper.find('.chat-session-title').text()).toBe('对方正在输入中...');
    await wrapper.find('button[aria-label="更多"]').trigger('click');
    const items = wrapper.findAll('.chat-session-menu-item');
    expect(items.map((item) => item.text())).toEqual(['设置备注', '分享名片', '置顶', '免打扰', '清空聊天记录', '删除会话', '拉黑好友', '删除好友']);
    await items[2]!.trigger('click');
    expect(wrapper.emitted('conversation-action')).toEqual([[{ action: 'pin', conversationId: 'C2Cbob' }]]);
    expect(wrapper.find('.chat-session-menu').exists()).toBe(false);
    expect(imService.getGroupProfile).not.toHaveBeenCalled();
  });

  it('an official account is marked with its badge and its text', () => {
    const wrapper = mountHeader({ conversation: conversation('C2Cvelm'), isOfficialAccount: true });
    const badge = wrapper.find('.chat-session-official');
    expect(badge.text()).toBe('官方账号');
    expect(badge.find('svg').exists()).toBe(true);
  });
});
