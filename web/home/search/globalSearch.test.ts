import { describe, expect, it, vi } from 'vitest';
import type { CloudGroupHit, CloudMessageHit, CloudSearchPage, CloudUserHit } from '../../chat-service';
import { chatMessage } from '../../test-support/homeKit';
import type { FriendListItem, GroupListItem } from '../state/conversationRows';
import { contactHitName, highlightSegments, keepFriendHit, keepGroupHit, mergeMessageItems, searchConversationTitle, textMatches, type MessageSearchItem } from './globalSearchRules';
import { SEARCH_DEBOUNCE_MS, useGlobalSearchTabs, type SearchMode } from './useGlobalSearchTabs';

const friend = (userId: string, fields: Partial<FriendListItem> = {}): FriendListItem => ({ id: userId, userId, remark: '', nick: '', name: userId, statusText: '', signature: '', online: false, avatar: '', ...fields });
const group = (groupId: string, name: string): GroupListItem => ({ id: groupId, groupId, name, members: 3, avatar: '' });
const userHit = (userID: string, fields: Partial<CloudUserHit> = {}): CloudUserHit => ({ userID, nick: '', avatar: '', gender: '', birthday: 0, selfSignature: '', ...fields });
const groupHit = (groupID: string, fields: Partial<CloudGroupHit> = {}): CloudGroupHit => ({ groupID, name: '', avatar: '', type: 'Public', memberCount: 3, introduction: '', ownerID: '', ...fields });
const page = <T>(list: T[], fields: Partial<CloudSearchPage<T>> = {}): CloudSearchPage<T> => ({ list, nextCursor: '', finished: true, totalCount: list.length, cloudEnabled: true, unavailableReason: '', ...fields });
const item = (conversationID: string, messageID: string, timestampMs: number): MessageSearchItem => ({ conversationID, messageCount: 1, message: chatMessage(messageID, { timestampMs }) });

const lists = { conversations: [], friends: [friend('bob', { name: 'Bob', signature: '爱爬山' }), friend('carol', { remark: '小C', name: 'Carol' })], groups: [group('team', '周末爬山群')] };

describe('search rules', () => {
  it.each([
    ['a.c', 'abc', false],
    ['a.c', 'xa.cx', true],
    ['(', 'f(x)', true],
    ['[', 'no bracket', false],
    ['.*', 'anything', false],
    [' BOB ', 'bobby', true],
    ['  ', 'bob', false],
  ])('matches the keyword %j as plain text in %j: %s', (keyword, text, expected) => {
    expect(textMatches(text, keyword)).toBe(expected);
  });

  it.each([
    ['ab', 'xAbyab', [['x', false], ['Ab', true], ['y', false], ['ab', true]]],
    ['a+', 'a+a+', [['a+', true], ['a+', true]]],
    ['', 'plain', [['plain', false]]],
    ['zz', 'plain', [['plain', false]]],
  ])('cuts at every occurrence of %j', (keyword, text, expected) => {
    expect(highlightSegments(text, keyword).map((part) => [part.text, part.highlighted])).toEqual(expected);
  });

  it('lists only friends, under the remark, else the friend name, never "未设置昵称"', () => {
    expect(keepFriendHit(userHit('bob', { nick: 'bobby' }), '爬山', lists)).toBe(true);
    expect(keepFriendHit(userHit('dave', { nick: 'bob' }), 'bob', lists)).toBe(false);
    expect(keepFriendHit(userHit('carol'), 'bob', lists)).toBe(false);
    expect(contactHitName(userHit('bob'), lists)).toBe('Bob');
    expect(contactHitName(userHit('carol', { nick: 'c' }), lists)).toBe('小C');
    expect(contactHitName(userHit('dave'), lists)).toBe('未设置昵称');
  });

  it('lists only joined groups whose name or introduction holds the keyword', () => {
    expect(keepGroupHit(groupHit('team', { name: 'x' }), '爬山', lists)).toBe(true);
    expect(keepGroupHit(groupHit('other', { name: '爬山' }), '爬山', lists)).toBe(false);
    expect(keepGroupHit(groupHit('team', { introduction: 'hiking' }), 'HIK', lists)).toBe(true);
  });

  it('merges message hits by key, newest first, without hits lacking a message id', () => {
    const listed = [item('C2Cbob', 'm1', 100), item('C2Cbob', 'm2', 300)];
    const merged = mergeMessageItems(listed, [item('C2Cbob', 'm1', 100), item('GROUPteam', 'g1', 200), item('C2Cbob', '', 999)]);
    expect(merged.items.map((entry) => entry.message.messageID)).toEqual(['m2', 'g1', 'm1']);
    expect(merged.added).toEqual(['GROUPteam::g1']);
  });

  it('titles a conversation by its row, friend or group, with fixed words otherwise', () => {
    expect(searchConversationTitle('C2Ccarol', lists)).toBe('小C');
    expect(searchConversationTitle('C2Cdave', lists)).toBe('联系人');
    expect(searchConversationTitle('GROUPteam', lists)).toBe('周末爬山群');
    expect(searchConversationTitle('GROUPgone', lists)).toBe('群聊');
    expect(searchConversationTitle('weird', lists)).toBe('聊天记录');
  });
});

function tabsKit(options: { mode?: SearchMode; keyword?: string } = {}) {
  let keyword = options.keyword ?? 'bob';
  const timers: (() => void)[] = [];
  const im = {
    searchCloudUsers: vi.fn(async (..._args: unknown[]) => page([userHit('bob'), userHit('dave', { nick: 'bob' })])),
    searchCloudGroups: vi.fn(async (..._args: unknown[]) => page<CloudGroupHit>([])),
    searchCloudMessages: vi.fn(async (..._args: unknown[]) => page<CloudMessageHit>([])),
  };
  const revealed: string[] = [];
  const tabs = useGlobalSearchTabs(
    { isOpen: () => true, keyword: () => keyword, mode: () => options.mode ?? 'global', conversationId: () => 'C2Cbob', lists: () => lists, revealMessage: (key) => void revealed.push(key) },
    { im: im as never, wait: async () => undefined, setTimer: (run, ms) => (expect(ms).toBe(SEARCH_DEBOUNCE_MS), timers.push(run)), clearTimer: () => timers.splice(0) },
  );
  const fire = async () => {
    for (const run of timers.splice(0)) run();
    await vi.waitFor(() => expect(tabs.state[tabs.activeTab()].loading).toBe(false));
  };
  return { tabs, im, fire, revealed, setKeyword: (text: string) => (keyword = text) };
}

describe('search tabs', () => {
  it('searches only the active tab after the pause, and nothing for an empty keyword', async () => {
    const kit = tabsKit();
    kit.tabs.scheduleSearch();
    kit.tabs.scheduleSearch();
    expect(kit.tabs.state.scheduled).toBe(true);
    await kit.fire();
    expect(kit.tabs.state.scheduled).toBe(false);
    expect(kit.im.searchCloudUsers).toHaveBeenCalledTimes(1);
    expect(kit.im.searchCloudUsers).toHaveBeenCalledWith('bob', 100, undefined);
    expect(kit.tabs.state.contacts.hits.map((hit) => hit.userID)).toEqual(['bob']);
    expect(kit.im.searchCloudGroups).not.toHaveBeenCalled();
    kit.setKeyword('   ');
    kit.tabs.scheduleSearch();
    await kit.fire();
    expect(kit.tabs.state.contacts.hits).toEqual([]);
    expect(kit.im.searchCloudUsers).toHaveBeenCalledTimes(1);
  });

  it('drops the answer of an older request', async () => {
    const kit = tabsKit();
    let answerOld!: (value: CloudSearchPage<CloudUserHit>) => void;
    kit.im.searchCloudUsers.mockImplementationOnce(() => new Promise((resolve) => (answerOld = resolve)));
    const old = kit.tabs.searchContacts(true);
    kit.tabs.state.contacts.loading = false;
    await kit.tabs.searchContacts(true);
    answerOld(page([userHit('carol')]));
    await old;
    expect(kit.tabs.state.contacts.hits.map((hit) => hit.userID)).toEqual(['bob']);
  });

  it('keeps a tab off once the cloud says its search is not enabled', async () => {
    const kit = tabsKit();
    kit.im.searchCloudUsers.mockResolvedValueOnce(page<CloudUserHit>([], { cloudEnabled: false, unavailableReason: '' }));
    await kit.tabs.searchContacts(true);
    expect(kit.tabs.state.contacts).toMatchObject({ available: false, notice: '联系人云端搜索不可用', hits: [] });
    await kit.tabs.searchContacts(true);
    expect(kit.im.searchCloudUsers).toHaveBeenCalledTimes(1);
  });

  it('searches the open conversation only in conversation mode, whatever tab was picked', async () => {
    const kit = tabsKit({ mode: 'conversation' });
    kit.im.searchCloudMessages.mockResolvedValueOnce(page([{ conversationID: 'C2Cbob', messageCount: 1, messageList: [chatMessage('m1')] }]));
    kit.tabs.scheduleSearch();
    await kit.fire();
    expect(kit.tabs.activeTab()).toBe('messages');
    expect(kit.im.searchCloudMessages).toHaveBeenCalledWith('bob', { conversationID: 'C2Cbob', count: 20 });
    expect(kit.tabs.state.messages.hits).toHaveLength(1);
  });

  it('expands conversations that answered only a count, and reveals the first hit of a next page', async () => {
    const kit = tabsKit();
    kit.tabs.selectTab('messages');
    kit.im.searchCloudMessages
      .mockResolvedValueOnce(page([{ conversationID: 'GROUPteam', messageCount: 3, messageList: [] }], { nextCursor: 'c2', finished: false }))
      .mockResolvedValueOnce(page([{ conversationID: 'GROUPteam', messageCount: 3, messageList: [chatMessage('g1', { timestampMs: 50 })] }]))
      .mockResolvedValueOnce(page([{ conversationID: 'C2Cbob', messageCount: 1, messageList: [chatMessage('m9', { timestampMs: 10 })] }]));
    await kit.tabs.searchMessages(true);
    await vi.waitFor(() => expect(kit.tabs.state.messages.hits.map((entry) => entry.message.messageID)).toEqual(['g1']));
    expect(kit.im.searchCloudMessages).toHaveBeenNthCalledWith(2, 'bob', { conversationID: 'GROUPteam', count: 3 });
    kit.tabs.loadMore();
    await vi.waitFor(() => expect(kit.revealed).toEqual(['C2Cbob::m9']));
    expect(kit.im.searchCloudMessages).toHaveBeenNthCalledWith(3, 'bob', { conversationID: '', count: 20, cursor: 'c2' });
    expect(kit.tabs.state.messages.hits.map((entry) => entry.message.messageID)).toEqual(['g1', 'm9']);
  });
});
