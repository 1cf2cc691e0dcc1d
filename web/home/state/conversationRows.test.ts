import { afterEach, describe, expect, it } from 'vitest';
import type { ChatMessage } from '../../chat-service';
import { chatMessage, conversationItem } from '../../test-support/homeKit';
import {
  buildConversationPreview,
  buildFriendRemarkMap,
  consumeConversationAtInfo,
  conversationTimeLabeler,
  decorateConversationRow,
  formatConversationTime,
  indexFriendRows,
  isSystemTipPreview,
  mergeConversationItems,
  replaceConversationItems,
  sortConversationItems,
  toConversationListItem,
  toFriendListItem,
  toGroupListItem,
  type ConversationListItem,
} from './conversationRows';

const item = conversationItem;

const row = (id: string, fields: Parameters<typeof item>[1] = {}, extra: Partial<ConversationListItem> = {}) => ({
  ...toConversationListItem(item(id, fields)),
  ...extra,
});

const message = (fields: Partial<ChatMessage>) => chatMessage(fields.messageID ?? 'm', { previewText: '', text: '', ...fields });

describe('a row’s unread count', () => {
  it.each([
    [0.5, 0],
    [2.7, 2],
    [1e12, 1e12],
  ])('an SDK count of %s is shown as %s', (unread, shown) => {
    expect(row('C2Cbob', { unread }).unread).toBe(shown);
  });
});

describe('conversation previews', () => {
  it.each([
    ['one-to-one, empty summary', 'C2Cbob', { previewBody: '  ' }, '[暂无消息]'],
    ['group, empty summary', 'GROUPg1', { previewBody: '', lastMessageSenderNick: 'Bob' }, 'Bob: [暂无消息]'],
    // Nobody has written in it yet: nobody to name in front.
    ['group without any message', 'GROUPg1', { previewBody: '', lastMessageType: '', lastMessageSenderId: '' }, '[暂无消息]'],
    ['group, nameless sender', 'GROUPg1', {}, '有人: hello'],
    ['group, own message', 'GROUPg1', { lastMessageIsSelf: true }, 'hello'],
    ['group, recalled', 'GROUPg1', { lastMessageIsRevoked: true, previewBody: '撤回了一条消息' }, '撤回了一条消息'],
    ['group, remark before card and nick', 'GROUPg1', { lastMessageFriendRemark: 'R', lastMessageSenderNameCard: 'C', lastMessageSenderNick: 'N' }, 'R: hello'],
    ['group, card before nick', 'GROUPg1', { lastMessageSenderNameCard: 'C', lastMessageSenderNick: 'N' }, 'C: hello'],
    ['group tip', 'GROUPg1', { lastMessageType: 'TIMGroupTipElem', previewBody: 'alice 加入群聊' }, 'alice 加入群聊'],
    ['system account', 'GROUPg1', { lastMessageSenderId: '@TIM#SYSTEM' }, 'hello'],
    ['group-created custom notice', 'GROUPg1', { lastMessageType: 'TIMCustomElem', previewBody: 'alice创建群组' }, 'alice创建群组'],
    ['member text that mentions dismissing', 'GROUPg1', { previewBody: '我们解散群聊吧', lastMessageSenderNick: 'Bob' }, 'Bob: 我们解散群聊吧'],
  ])('%s', (_name, id, fields, expected) => {
    expect(row(id, fields).preview).toBe(expected);
  });

  it('prefers the remark that the friend map holds for the sender', () => {
    const base = row('GROUPg1', { lastMessageSenderNick: 'N', lastMessageFriendRemark: 'old' });
    expect(buildConversationPreview(base, new Map([['bob', 'Bobby']]))).toBe('Bobby: hello');
  });

  it.each([
    ['TIMGroupSystemNoticeElem', '', 'x', true],
    ['TIMCustomElem', '', '群组 xx 已创建', true],
    ['TIMCustomElem', '', '创建了新的讨论', false],
    ['TIMCustomElem', '', '解散社群', true],
    ['TIMTextElem', '', '群组 xx 已创建', false],
    ['TIMTextElem', '@TIM#SYSTEM', 'x', true],
  ])('system tip test: %s by "%s" "%s"', (type, sender, text, expected) => {
    expect(isSystemTipPreview(type, sender, text)).toBe(expected);
  });
});

describe('formatConversationTime', () => {
  const now = new Date(2026, 5, 15, 10, 30).getTime();
  it.each([
    ['earlier today', new Date(2026, 5, 15, 8, 5).getTime(), '08:05'],
    ['midnight today', new Date(2026, 5, 15, 0, 0).getTime(), '00:00'],
    ['a minute before midnight yesterday', new Date(2026, 5, 14, 23, 59).getTime(), '昨天'],
    ['two days ago', new Date(2026, 5, 13, 12, 0).getTime(), '06-13'],
    ['a future date', new Date(2026, 6, 2, 12, 0).getTime(), '07-02'],
    ['an earlier year', new Date(2024, 0, 3, 12, 0).getTime(), '01-03'],
    ['no time: now', 0, '10:30'],
  ])('%s', (_name, time, expected) => {
    expect(formatConversationTime(time, now)).toBe(expected);
  });
});

describe('one labeler for a whole rebuild', () => {
  const MINUTE = 60_000;
  const zone = process.env['TZ'];
  afterEach(() => {
    if (zone === undefined) delete process.env['TZ'];
    else process.env['TZ'] = zone;
  });

  /** Every 7 minutes over six days around `now`, with each local midnight and minute edge either side. */
  function timesAround(now: number): number[] {
    const times: number[] = [];
    for (let time = now - 4 * 24 * 60 * MINUTE; time < now + 2 * 24 * 60 * MINUTE; time += 7 * MINUTE + 1_234) times.push(time);
    for (let day = -4; day <= 2; day += 1) {
      const date = new Date(now);
      const midnight = new Date(date.getFullYear(), date.getMonth(), date.getDate() + day).getTime();
      times.push(midnight - 1, midnight, midnight + MINUTE - 1, midnight + MINUTE);
    }
    return times;
  }

  it.each([
    ['UTC', [2026, 5, 15, 10, 30]],
    ['Europe/Berlin, two days after the clocks went forward', [2026, 2, 31, 0, 40]],
    ['Europe/Berlin, two days after the clocks went back', [2026, 9, 27, 9, 0]],
    ['Asia/Kathmandu, a quarter-hour offset', [2026, 0, 2, 0, 10]],
    ['Australia/Lord_Howe, a half-hour daylight shift', [2026, 3, 6, 23, 50]],
  ] as const)('labels times in any order as a fresh labeler does each: %s', (name, [year, month, day, hour, minute]) => {
    process.env['TZ'] = name.split(',')[0];
    const now = new Date(year, month, day, hour, minute).getTime();
    const times = timesAround(now);
    const expected = times.map((time) => formatConversationTime(time, now));
    const ascending = conversationTimeLabeler(now);
    expect(times.map((time) => ascending(time))).toEqual(expected);
    const shuffled = times.map((_, index) => (index * 7919) % times.length);
    const scattered = conversationTimeLabeler(now);
    expect(shuffled.map((index) => scattered(times[index]!))).toEqual(shuffled.map((index) => expected[index]));
  });
});

describe('list order', () => {
  it('puts pinned rows first, then newest, then ids ascending', () => {
    const rows = [
      row('C2Cb', { sortTimeMs: 5 }),
      row('C2Ca', { sortTimeMs: 5 }),
      row('C2Cold', { sortTimeMs: 1, pinned: true }),
      row('C2Cnew', { sortTimeMs: 9 }),
    ];
    expect(sortConversationItems(rows).map((entry) => entry.id)).toEqual(['C2Cold', 'C2Cnew', 'C2Ca', 'C2Cb']);
  });
});

describe('mergeConversationItems', () => {
  const current = [row('C2Ca', { sortTimeMs: 30 }), row('C2Cb', { sortTimeMs: 20 }, { online: true })];

  it('returns the same rows for an empty page', () => {
    expect(mergeConversationItems(current, []).map((entry) => entry.id)).toEqual(['C2Ca', 'C2Cb']);
  });

  it('adds an unknown conversation in its sorted place and keeps the others', () => {
    const merged = mergeConversationItems(current, [item('C2Cc', { sortTimeMs: 25 })]);
    expect(merged.map((entry) => entry.id)).toEqual(['C2Ca', 'C2Cc', 'C2Cb']);
  });

  it('overlays a known row but keeps its online flag', () => {
    const merged = mergeConversationItems(current, [item('C2Cb', { sortTimeMs: 40, previewBody: 'new' })]);
    expect(merged[0]).toMatchObject({ id: 'C2Cb', online: true, preview: 'new', sortTimeMs: 40 });
  });
});

describe('replaceConversationItems', () => {
  it('drops rows the list lacks and carries online flags over', () => {
    const current = [row('C2Ca', {}, { online: true }), row('C2Cb')];
    const replaced = replaceConversationItems(current, [item('C2Ca')]);
    expect(replaced.map((entry) => [entry.id, entry.online])).toEqual([['C2Ca', true]]);
  });

  it('starts a new conversation online when another row of that user was online', () => {
    const current = [row('C2Cbob', {}, { online: true })];
    const replaced = replaceConversationItems(current, [item('C2Cbob'), item('C2C@bob', { userId: 'bob' })]);
    expect(replaced.find((entry) => entry.id === 'C2C@bob')?.online).toBe(true);
  });

  it('leaves a listed row untouched by a typing signal', () => {
    const current = [row('C2Ca', { sortTimeMs: 50, previewBody: 'real', unread: 2 }), row('C2Cb', { sortTimeMs: 40 })];
    const typing = item('C2Ca', { sortTimeMs: 99, previewBody: '', unread: 0, lastMessageIsWeakSignal: true, lastMessageType: 'TIMCustomElem' });
    const replaced = replaceConversationItems(current, [typing, item('C2Cb', { sortTimeMs: 40 })]);
    expect(replaced[0]).toMatchObject({ id: 'C2Ca', sortTimeMs: 50, preview: 'real', unread: 2, lastMessageType: 'TIMTextElem', lastMessageIsWeakSignal: true });
  });

  it('gives an unlisted typing-signal conversation an empty row', () => {
    const typing = item('C2Cz', { previewBody: 'typing', unread: 3, lastMessageIsWeakSignal: true });
    expect(replaceConversationItems([], [typing])[0]).toMatchObject({ preview: '[暂无消息]', previewBody: '', unread: 0 });
  });

  it.each([
    ['while the conversation is still unread', 2],
    ['once the conversation was read, until the mention is jumped to or seen', 0],
  ])('keeps @ markers that the next record no longer lists, %s', (_case, unread) => {
    const marked = row('GROUPg', { atMe: true, unread: 2, atInfoList: [{ type: 'at-me', sequence: 7 }] });
    const replaced = replaceConversationItems([marked], [item('GROUPg', { atInfoList: [], atInfoSynced: true, unread })]);
    expect(replaced[0]).toMatchObject({ atMe: true, atInfoList: [{ type: 'at-me', sequence: 7 }] });
  });

  it('keeps @ markers when the chat service sent no @ list at all', () => {
    const marked = row('GROUPg', { atAll: true, atInfoList: [{ type: 'at-all', sequence: 3 }] });
    const replaced = replaceConversationItems([marked], [item('GROUPg', { atInfoSynced: false })]);
    expect(replaced[0]?.atAll).toBe(true);
  });
});

describe('consumeConversationAtInfo', () => {
  const marked = row('GROUPg', {
    atMe: true,
    atAll: true,
    atInfoList: [
      { type: 'at-all', sequence: 3 },
      { type: 'at-me', sequence: 7 },
    ],
  });

  it('removes one marker and recomputes the flags', () => {
    const [after] = consumeConversationAtInfo([marked], 'GROUPg', { type: 'at-all', sequence: 3 });
    expect(after).toMatchObject({ atAll: false, atMe: true, atInfoList: [{ type: 'at-me', sequence: 7 }] });
  });

  it('clears both flags with the last marker', () => {
    const once = consumeConversationAtInfo([marked], 'GROUPg', { type: 'at-all', sequence: 3 });
    const [after] = consumeConversationAtInfo(once, 'GROUPg', { type: 'at-me', sequence: 7 });
    expect(after).toMatchObject({ atAll: false, atMe: false, atInfoList: [] });
  });

  it('leaves one-to-one rows alone', () => {
    const single = row('C2Cg', { atMe: true, atInfoList: [{ type: 'at-me', sequence: 7 }] });
    expect(consumeConversationAtInfo([single], 'C2Cg', { type: 'at-me', sequence: 7 })[0]).toBe(single);
  });
});

describe('friend and group rows', () => {
  it.each([
    [{ userID: 'u1', remark: 'R', nick: 'N', avatar: '', signature: '' }, { name: 'R', avatar: 'R', signature: '这家伙很懒,什么都没留下' }],
    [{ userID: 'u1', remark: '', nick: 'nick', avatar: 'http://a/x.png', signature: ' hi ' }, { name: 'nick', avatar: 'http://a/x.png', signature: 'hi', statusText: 'hi' }],
    [{ userID: 'u1', remark: '', nick: '', avatar: '', signature: '' }, { name: 'u1', avatar: 'U' }],
  ])('friend %#', (entry, expected) => {
    expect(toFriendListItem(entry)).toMatchObject({ id: 'friend-u1', userId: 'u1', online: false, ...expected });
  });

  it('carries a friend row online flag into the rebuilt row', () => {
    const previous = { ...toFriendListItem({ userID: 'u1', remark: '', nick: '', avatar: '', signature: '' }), online: true };
    expect(toFriendListItem({ userID: 'u1', remark: '', nick: 'n', avatar: '', signature: '' }, previous).online).toBe(true);
  });

  it.each([
    [{ groupID: 'g1', name: '', avatar: '', memberCount: 3.7, groupType: 'Public' }, { name: 'g1', members: 3, avatar: 'G' }],
    [{ groupID: 'g1', name: ' 家人 ', avatar: '', memberCount: -2, groupType: 'Public' }, { name: '家人', members: 0, avatar: '家' }],
  ])('group %#', (entry, expected) => {
    expect(toGroupListItem(entry)).toMatchObject({ id: 'group-g1', groupId: 'g1', ...expected });
  });
});

describe('decorateConversationRow', () => {
  const friends = [toFriendListItem({ userID: 'bob', remark: 'Bobby', nick: 'bob', avatar: 'http://a/b.png', signature: '' })];
  const remarks = buildFriendRemarkMap(friends);

  it('names a one-to-one row after the friend', () => {
    const decorated = decorateConversationRow(row('C2Cbob'), remarks, indexFriendRows(friends), []);
    expect(decorated).toMatchObject({ title: 'Bobby', avatar: 'http://a/b.png' });
  });

  it('takes an empty preview from the newest cached message with text', () => {
    const group = row('GROUPg', { previewBody: '' });
    const cached = [message({ messageID: 'a', text: 'first', from: 'bob' }), message({ messageID: 'b', text: '' })];
    const decorated = decorateConversationRow(group, remarks, new Map(), cached);
    expect(decorated).toMatchObject({ previewBody: 'first', preview: 'Bobby: first', lastMessageFriendRemark: 'Bobby' });
  });

  it('answers the same row when nothing changes', () => {
    const plain = row('C2Cstranger');
    expect(decorateConversationRow(plain, remarks, indexFriendRows(friends), [])).toBe(plain);
  });
});
