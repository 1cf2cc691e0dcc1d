import { mount } from '@vue/test-utils';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { conversationItem } from '../../test-support/homeKit';
import ConversationListPane from './ConversationListPane.vue';
import { toConversationListItem, toFriendListItem, type ConversationListItem } from '../state/conversationRows';
import { atPrefixText, avatarLetter, contextMenuPosition, nextUnreadTarget, splitPreviewTokens, SYNC_TITLE_DELAY_MS } from './listPaneRules';

const row = (id: string, fields: Parameters<typeof conversationItem>[1] = {}) => toConversationListItem(conversationItem(id, fields));

function pane(props: Record<string, unknown> = {}) {
  return mount(ConversationListPane, { props: { mode: 'chats', ...props }, attachTo: document.body });
}

let wrapper: ReturnType<typeof pane> | null = null;
afterEach(() => {
  wrapper?.unmount();
  wrapper = null;
});

describe('list pane rules', () => {
  it.each([
    ['hi [e:smile] there', [{ kind: 'text', text: 'hi ' }, { kind: 'emoji', name: 'smile', src: '/emoji_default/72-72/smile.png' }, { kind: 'text', text: ' there' }]],
    ['[e:] stays', [{ kind: 'text', text: '[e:] stays' }]],
    ['[e:a-b]', [{ kind: 'text', text: '[e:a-b]' }]],
  ])('preview "%s"', (preview, tokens) => expect(splitPreviewTokens(preview)).toEqual(tokens));

  it.each([
    [[{ type: 'at-all-at-me' as const, sequence: 1 }], false, false, '[@所有人][@我]'],
    [[{ type: 'at-all' as const, sequence: 1 }, { type: 'at-me' as const, sequence: 2 }], false, false, '[@所有人][@我]'],
    [[], true, true, '[@所有人]'],
    [[], false, true, '[@我]'],
    [[], false, false, ''],
  ])('@ prefix %#', (list, atAll, atMe, text) => expect(atPrefixText(list, atAll, atMe)).toBe(text));

  it.each([
    ['bob', 'Title', 'B'],
    ['', 'title', 'T'],
    ['https://a/x.png', '张三', '张'],
    ['', '', '#'],
  ])('avatar "%s" of "%s" shows %s', (avatar, title, letter) => expect(avatarLetter(avatar, title)).toBe(letter));

  it('keeps the row menu inside the window', () => {
    expect(contextMenuPosition(1000, 700, { width: 1024, height: 768 })).toEqual({ left: 824, top: 578 });
    expect(contextMenuPosition(30, 40, { width: 1024, height: 768 })).toEqual({ left: 30, top: 40 });
  });

  it('visits unread rows in turn and wraps', () => {
    const visits: (string | null)[] = [];
    let last = '';
    for (let call = 0; call < 4; call += 1) {
      const next = nextUnreadTarget(['a', 'b', 'c'], last);
      visits.push(next);
      last = next ?? '';
    }
    expect(visits).toEqual(['a', 'b', 'c', 'a']);
    expect(nextUnreadTarget([], 'a')).toBeNull();
  });
});

describe('ConversationListPane', () => {
  it('shows the empty card only when no load is under way', async () => {
    wrapper = pane({ conversations: [], syncingConversationList: true });
    expect(wrapper.find('.conversation-list-empty').exists()).toBe(false);
    expect(wrapper.find('.conversation-list-title').text()).toContain('正在同步会话列表');
    await wrapper.setProps({ syncingConversationList: false });
    expect(wrapper.find('.conversation-list-empty').text()).toContain('还没有最近会话');
  });

  it.each([
    ['latest messages', 'syncingLatestMessages', '正在同步最新消息'],
    ['the conversation list', 'syncingConversationList', '正在同步会话列表'],
  ])('over shown rows a short sync of %s leaves the title alone, and one that lasts is told', async (_name, prop, text) => {
    vi.useFakeTimers();
    const title = () => wrapper!.find('.conversation-list-title').text();
    wrapper = pane({ conversations: [row('C2Ca')] });
    await wrapper.setProps({ [prop]: true });
    await vi.advanceTimersByTimeAsync(SYNC_TITLE_DELAY_MS - 1);
    expect(title()).toBe('最近会话');
    await wrapper.setProps({ [prop]: false });
    await wrapper.setProps({ [prop]: true });
    await vi.advanceTimersByTimeAsync(SYNC_TITLE_DELAY_MS - 1);
    expect(title()).toBe('最近会话');
    await vi.advanceTimersByTimeAsync(1);
    expect(title()).toBe(text);
    expect(wrapper.find('.conversation-list-title .spinning').exists()).toBe(true);
    await wrapper.setProps({ [prop]: false });
    expect(title()).toBe('最近会话');
    vi.useRealTimers();
  });

  it('draws muted unread counts, @ prefixes and the send state of own messages', () => {
    const rows: ConversationListItem[] = [
      row('C2Cmuted', { muted: true, unread: 150 }),
      row('GROUPg', { atInfoList: [{ type: 'at-all', sequence: 1 }, { type: 'at-me', sequence: 2 }] }),
      row('C2Csending', { lastMessageIsSelf: true, lastMessageStatus: 'unSend' }),
    ];
    wrapper = pane({ conversations: rows });
    const muted = wrapper.find('[data-conversation-id="C2Cmuted"]');
    expect(muted.find('.conversation-muted-unread').text()).toBe('[99+条]');
    expect(muted.find('.conversation-unread').classes()).toContain('muted');
    expect(muted.find('.conversation-unread').text()).toBe('99+');
    expect(wrapper.find('[data-conversation-id="GROUPg"] .conversation-at').text()).toBe('[@所有人][@我]');
    expect(wrapper.find('[data-conversation-id="C2Csending"] .conversation-send-state').classes()).toContain('sending');
  });

  it('a row shows its letter while the avatar loads and after it fails, never the title over the rows below, and tries a new address', async () => {
    const long = '一个名字很长很长很长的群聊，长到一行放不下';
    wrapper = pane({ conversations: [row('GROUPg', { title: long, avatar: 'https://x/broken.png' })] });
    const avatar = () => wrapper!.find('[data-conversation-id="GROUPg"] .row-avatar');
    expect(avatar().find('.row-avatar-letter').text()).toBe('一');
    expect(avatar().find('img').attributes('alt')).toBe('');
    await avatar().find('img').trigger('error');
    expect(avatar().find('img').exists()).toBe(false);
    expect(avatar().text()).toBe('一');
    await wrapper.setProps({ conversations: [row('GROUPg', { title: long, avatar: 'https://x/fixed.png' })] });
    expect(avatar().find('img').attributes('src')).toBe('https://x/fixed.png');
    await avatar().find('img').trigger('load');
    expect(avatar().find('img').classes()).toContain('loaded');
  });

  it('hides the send state when read status is off', () => {
    wrapper = pane({ conversations: [row('C2Cx', { lastMessageIsSelf: true })], showReadStatus: false });
    expect(wrapper.find('.conversation-send-state').exists()).toBe(false);
  });

  it('offers group creation only to accounts that may create groups', async () => {
    wrapper = pane({ showCreateGroupEntry: false });
    await wrapper.find('.list-toolbar-plus').trigger('click');
    expect(wrapper.findAll('.list-toolbar-menu-item').map((item) => item.text())).toEqual(['加好友/群']);
    await wrapper.setProps({ showCreateGroupEntry: true });
    expect(wrapper.findAll('.list-toolbar-menu-item').map((item) => item.text())).toEqual(['发起群聊', '加好友/群']);
    await wrapper.findAll('.list-toolbar-menu-item')[0]!.trigger('click');
    expect(wrapper.emitted('toolbar-action')).toEqual([['create-group']]);
    expect(wrapper.find('.list-toolbar-menu').exists()).toBe(false);
  });

  it('emits the chosen menu action for the row, and closes the menu on Escape', async () => {
    wrapper = pane({ conversations: [row('C2Cbob', { pinned: true })] });
    await wrapper.find('[data-conversation-id="C2Cbob"]').trigger('contextmenu', { clientX: 20, clientY: 30 });
    const menu = () => document.body.querySelector('.conversation-context-menu');
    expect(menu()?.textContent).toContain('取消置顶');
    (menu()!.querySelector('button:nth-child(2)') as HTMLElement).click();
    expect(wrapper.emitted('conversation-action')).toEqual([[{ action: 'unpin', conversationId: 'C2Cbob' }]]);
    await wrapper.find('[data-conversation-id="C2Cbob"]').trigger('contextmenu', { clientX: 20, clientY: 30 });
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    await wrapper.vm.$nextTick();
    expect(menu()).toBeNull();
  });

  it('asks for more once near the end, and again only after scrolling away', async () => {
    vi.useFakeTimers();
    wrapper = pane({ conversations: [row('C2Ca')] });
    const list = wrapper.find('.conversation-list-scroll').element as HTMLElement;
    Object.defineProperties(list, { scrollHeight: { value: 2000, configurable: true }, clientHeight: { value: 500, configurable: true } });
    const scrollTo = async (top: number) => {
      list.scrollTop = top;
      await wrapper!.find('.conversation-list-scroll').trigger('scroll');
    };
    await scrollTo(1400);
    await scrollTo(1420);
    vi.advanceTimersByTime(400);
    await scrollTo(1450);
    expect(wrapper.emitted('load-more-conversations')).toHaveLength(2);
    await scrollTo(1000);
    await scrollTo(1450);
    expect(wrapper.emitted('load-more-conversations')).toHaveLength(3);
    vi.useRealTimers();
  });

  it('in contacts mode lists entries, friends and groups without a row menu', async () => {
    wrapper = pane({
      mode: 'contacts',
      friendApplicationUnreadCount: 120,
      friends: [{ ...toFriendListItem({ userID: 'bob', remark: '', nick: 'Bob', avatar: '', signature: '' }), online: true }],
      groups: [{ id: 'group-g', groupId: 'g', name: '家人', members: 3, avatar: '家' }],
    });
    expect(wrapper.find('.contacts-entry .contacts-badge').text()).toBe('99+');
    expect(wrapper.find('.contacts-head').text()).toBe('我的好友 1/1');
    await wrapper.find('.contacts-row').trigger('click');
    expect(wrapper.emitted('open-user-profile')?.[0]?.[0]).toMatchObject({ userId: 'bob', preferredPlacement: 'right' });
    await wrapper.findAll('.contacts-tabs button')[1]!.trigger('click');
    await wrapper.find('.contacts-row').trigger('click');
    expect(wrapper.emitted('open-group-conversation')).toEqual([['g']]);
    expect(wrapper.find('.conversation-row').exists()).toBe(false);
  });
});

describe('ConversationListPane with thousands of rows', () => {
  const ROWS = Array.from({ length: 2000 }, (_, index) => row(`C2Cu${index}`, { pinned: index < 2, unread: index === 1500 ? 3 : 0 }));
  const shownIds = () => wrapper!.findAll('.conversation-row').map((element) => element.attributes('data-conversation-id'));
  const paddings = (selector: string) => {
    const style = (wrapper!.find(selector).element as HTMLElement).style;
    return Number.parseFloat(style.paddingTop) + Number.parseFloat(style.paddingBottom);
  };

  /** Gives the list the scroll geometry a browser would lay out for `rowCount` rows of 80 px. */
  function scrollBox(rowCount: number) {
    const list = wrapper!.find('.conversation-list-scroll');
    const element = list.element as HTMLElement;
    Object.defineProperties(element, { scrollHeight: { value: rowCount * 80, configurable: true }, clientHeight: { value: 640, configurable: true } });
    return async (top: number) => {
      element.scrollTop = top;
      await list.trigger('scroll');
    };
  }

  it('renders a window of rows, moves it on scroll, and asks for the next page at the end', async () => {
    wrapper = pane({ conversations: ROWS, selectedId: 'C2Cu1000' });
    const first = shownIds();
    expect(first.slice(0, 2)).toEqual(['C2Cu0', 'C2Cu1']);
    expect(first.length).toBeLessThan(60);
    expect(wrapper.find('.conversation-row.pinned').attributes('data-conversation-id')).toBe('C2Cu0');
    expect(paddings('.conversation-list-rows') / 80 + first.length).toBe(ROWS.length);

    const scrollTo = scrollBox(ROWS.length);
    await scrollTo(1000 * 80);
    expect(shownIds()).toContain('C2Cu1000');
    expect(wrapper.find('.conversation-row.active').attributes('data-conversation-id')).toBe('C2Cu1000');
    await wrapper.find('[data-conversation-id="C2Cu1001"]').trigger('keydown', { key: 'Enter' });
    expect(wrapper.emitted('select-conversation')).toEqual([['C2Cu1001']]);
    expect(wrapper.emitted('load-more-conversations')).toBeUndefined();

    await scrollTo(ROWS.length * 80 - 640);
    expect(shownIds().at(-1)).toBe('C2Cu1999');
    expect(wrapper.emitted('load-more-conversations')).toHaveLength(1);
    const nextPage = Array.from({ length: 60 }, (_, index) => row(`C2Cv${index}`));
    await wrapper.setProps({ conversations: [...ROWS, ...nextPage] });
    expect(paddings('.conversation-list-rows') / 80 + shownIds().length).toBe(ROWS.length + nextPage.length);
  });

  it('jumps to an unread row outside the rendered window', () => {
    wrapper = pane({ conversations: ROWS });
    const list = wrapper.find('.conversation-list-scroll').element as HTMLElement;
    const scrollTo = vi.fn();
    list.scrollTo = scrollTo as typeof list.scrollTo;
    expect(wrapper.find('[data-conversation-id="C2Cu1500"]').exists()).toBe(false);
    (wrapper.vm as unknown as { jumpToUnread: () => void }).jumpToUnread();
    expect(scrollTo).toHaveBeenCalledWith({ top: 1500 * 80, behavior: 'smooth' });
  });

  it('in contacts mode renders a window of friends under the full head, and the groups tab its own', async () => {
    const friends = Array.from({ length: 2000 }, (_, index) => ({ ...toFriendListItem({ userID: `f${index}`, remark: '', nick: `好友 ${index}`, avatar: '', signature: '' }), online: index % 4 === 0 }));
    const groups = Array.from({ length: 300 }, (_, index) => ({ id: `group-g${index}`, groupId: `g${index}`, name: `群 ${index}`, members: 3, avatar: '' }));
    wrapper = pane({ mode: 'contacts', friends, groups });
    expect(wrapper.find('.contacts-head').text()).toBe('我的好友 500/2000');
    const names = () => wrapper!.findAll('.contacts-name').map((name) => name.text());
    expect(names()[0]).toBe('好友 0');
    expect(names().length).toBeLessThan(60);

    const box = wrapper.find('.contacts-scroll');
    (box.element as HTMLElement).scrollTop = 1200 * 76;
    await box.trigger('scroll');
    expect(names()).toContain('好友 1200');
    await wrapper.findAll('.contacts-row').find((element) => element.text().includes('好友 1200'))!.trigger('click');
    expect(wrapper.emitted('open-user-profile')?.[0]?.[0]).toMatchObject({ userId: 'f1200' });

    await wrapper.findAll('.contacts-tabs button')[1]!.trigger('click');
    expect(wrapper.find('.contacts-head').text()).toBe('我的群组 300');
    (box.element as HTMLElement).scrollTop = 250 * 76;
    await box.trigger('scroll');
    expect(names()).toContain('群 250');
    expect(names().length).toBeLessThan(60);
    await wrapper.findAll('.contacts-row').find((element) => element.text().includes('群 250'))!.trigger('click');
    expect(wrapper.emitted('open-group-conversation')).toEqual([['g250']]);
  });
});
