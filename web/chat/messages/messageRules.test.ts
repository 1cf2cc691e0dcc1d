// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { ChatMessage } from '../../chat-service';
import { chatMessage, ownMessage } from '../testing/chatMessageFixture';
import {
  buildMessageMenuSections,
  buildReplyCloudData,
  formatByteSize,
  formatMediaDuration,
  hasMessageContextMenu,
  parseReplyReference,
  resolveMessageKind,
  resolveRelayTitle,
  resolveSenderLabel,
  resolveSendStatus,
  summarizeMessage,
  messageMatchesKeyword,
  type MessageMenuSection,
} from './messageRules';

describe('resolveMessageKind', () => {
  it.each<[string, Partial<ChatMessage>, string]>([
    ['text', {}, 'text'],
    ['image with address', { type: 'TIMImageElem', imageUrl: 'https://x/a.png' }, 'image'],
    ['image without address', { type: 'TIMImageElem', imageUrl: '  ' }, 'text'],
    ['video with only a cover', { type: 'TIMVideoFileElem', videoSnapshotUrl: 'c.jpg' }, 'video'],
    ['video without addresses', { type: 'TIMVideoFileElem' }, 'text'],
    ['voice', { type: 'TIMSoundElem', soundUrl: 's.mp3' }, 'audio'],
    ['file with only a name', { type: 'TIMFileElem', fileName: 'a.pdf' }, 'file'],
    ['location without fields', { type: 'TIMLocationElem' }, 'location'],
    ['relay', { type: 'TIMRelayElem' }, 'relay'],
    ['revoked image', { type: 'TIMImageElem', imageUrl: 'a.png', isRevoked: true }, 'system'],
    ['group tip', { type: 'TIMGroupTipElem' }, 'system'],
    ['sticker before card', { type: 'TIMCustomElem', stickerAssetId: 's1', userCard: { userId: 'u', nickname: '', avatar: '' } }, 'sticker'],
    ['card', { type: 'TIMCustomElem', userCard: { userId: 'u', nickname: '', avatar: '' } }, 'user-card'],
    ['call record', { type: 'TIMCustomElem', callingInfo: { kind: 'audio', content: '已取消' } as ChatMessage['callingInfo'] }, 'calling'],
    ['group created', { type: 'TIMCustomElem', customData: ' group_create ' }, 'text'],
    ['group dissolved wording', { type: 'TIMCustomElem', previewText: '群聊已解散' }, 'text'],
    ['other custom', { type: 'TIMCustomElem', customData: '{"a":1}' }, 'custom-fallback'],
    ['type compared case-sensitively', { type: 'timimageelem', imageUrl: 'a.png' }, 'text'],
  ])('%s', (_name, fields, kind) => {
    expect(resolveMessageKind(chatMessage(fields))).toBe(kind);
  });
});

const T = Date.UTC(2026, 0, 5, 9, 5, 0);

function menu(message: ChatMessage, conversationKind: 'c2c' | 'group', allowAdminActions: unknown, nowMs = T + 1000): Record<string, string[]> {
  return Object.fromEntries(
    buildMessageMenuSections({ message, conversationKind, allowAdminActions, nowMs }).map((section: MessageMenuSection) => [
      section.key,
      section.items.map((item) => (item.enabled ? item.id : `${item.id}(off)`)),
    ]),
  );
}

describe('buildMessageMenuSections', () => {
  const ownText = ownMessage({ timestampMs: T });
  const peerText = chatMessage({ timestampMs: T, conversationID: 'GROUPteam', kind: 'group' });

  it.each<[string, ChatMessage, 'c2c' | 'group', unknown, number, Record<string, string[]>]>([
    ['own text in its revoke window', ownText, 'c2c', false, T + 119_999, {
      primary: ['copy', 'forward', 'reply', 'favorite'], secondary: ['multiSelect'], danger: ['revoke', 'delete'] }],
    ['own text once 120 s passed', ownText, 'c2c', false, T + 120_000, {
      primary: ['copy', 'forward', 'reply', 'favorite'], secondary: ['multiSelect'], danger: ['delete'] }],
    ['administrator on own group text', ownText, 'group', true, T + 600_000, {
      primary: ['copy', 'forward', 'reply', 'favorite'], secondary: ['multiSelect'], danger: ['revoke', 'edit', 'delete'] }],
    ['administrator on a member text', peerText, 'group', true, T + 600_000, {
      primary: ['copy', 'forward', 'reply', 'favorite'], secondary: ['multiSelect'], danger: ['mute', 'revoke', 'edit', 'delete'] }],
    ['plain member on a member text', peerText, 'group', false, T + 1000, {
      primary: ['copy', 'forward', 'reply', 'favorite'], secondary: ['multiSelect'], danger: ['delete'] }],
    ['admin flag that is not true', peerText, 'group', 'true', T + 1000, {
      primary: ['copy', 'forward', 'reply', 'favorite'], secondary: ['multiSelect'], danger: ['delete'] }],
    ['failed own text', ownMessage({ timestampMs: T, status: 'fail' }), 'c2c', false, T + 1000, {
      primary: ['copy', 'forward(off)', 'reply'], secondary: ['multiSelect'], danger: ['delete'] }],
    ['own text without an id', ownMessage({ timestampMs: T, messageID: ' ' }), 'c2c', false, T + 1000, {
      primary: ['copy', 'forward(off)', 'reply', 'favorite'], secondary: ['multiSelect'], danger: ['revoke(off)', 'delete(off)'] }],
    ['poll from another client', chatMessage({ type: 'TIMCustomElem', customData: '{"type":"vk_poll"}' }), 'c2c', false, T, {
      primary: ['forward(off)'], secondary: ['multiSelect'], danger: ['delete'] }],
    ['empty text gets a disabled copy', chatMessage({ text: '', previewText: 'x' }), 'c2c', false, T, {
      primary: ['copy(off)', 'forward', 'reply', 'favorite'], secondary: ['multiSelect'], danger: ['delete'] }],
    ['admin, member with an empty sender id', chatMessage({ from: '' }), 'group', true, T, {
      primary: ['copy', 'forward', 'reply', 'favorite'], secondary: ['multiSelect'], danger: ['revoke', 'edit', 'delete'] }],
  ])('%s', (_name, message, kind, admin, now, expected) => {
    expect(menu(message, kind, admin, now)).toEqual(expected);
  });

  it('marks only the delete item as danger', () => {
    const items = buildMessageMenuSections({ message: peerText, conversationKind: 'group', allowAdminActions: true, nowMs: T }).flatMap((s) => s.items);
    expect(items.filter((entry) => entry.danger).map((entry) => entry.id)).toEqual(['delete']);
  });

  it.each<[string, Partial<ChatMessage>, boolean]>([
    ['text', {}, true],
    ['sticker', { type: 'TIMCustomElem', stickerUrl: 'x.gif' }, false],
    ['red packet', { type: 'TIMCustomElem', customData: '{"type":"hongbao"}' }, false],
    ['revoked', { isRevoked: true }, false],
  ])('context menu offered for %s: %s', (_name, fields, offered) => {
    expect(hasMessageContextMenu(chatMessage(fields))).toBe(offered);
  });
});

describe('short texts', () => {
  it.each<[string, Partial<ChatMessage>, string]>([
    ['first line of a text', { text: '  first  \r\nsecond' }, 'first'],
    ['no text', { text: '', previewText: '' }, '[消息]'],
    ['video with seconds', { type: 'TIMVideoFileElem', videoUrl: 'v', videoSecond: 11.6 }, '视频 12s'],
    ['voice with seconds', { type: 'TIMSoundElem', soundUrl: 's', soundSecond: 3 }, '语音 3″'],
    ['file', { type: 'TIMFileElem', fileName: ' a.pdf ' }, 'a.pdf'],
    ['location', { type: 'TIMLocationElem', locationDescription: 'Building A\nRoad' }, 'Building A'],
    ['card', { type: 'TIMCustomElem', userCard: { userId: 'u', nickname: '', avatar: '' }, previewText: '[名片] Bo' }, '[名片] Bo'],
  ])('summary of %s', (_name, fields, summary) => {
    expect(summarizeMessage(chatMessage(fields))).toBe(summary);
  });

  it('cuts long summaries to 120 characters without splitting an emoji', () => {
    expect(summarizeMessage(chatMessage({ text: 'a'.repeat(300) }))).toBe('a'.repeat(120));
    const emoji = '😀'.repeat(130);
    const summary = summarizeMessage(chatMessage({ text: emoji }));
    expect(Array.from(summary)).toHaveLength(120);
    expect(summary).toBe('😀'.repeat(120));
  });

  it.each<[string, Partial<ChatMessage>, { selfName?: string; peerName?: string }, string]>([
    ['own with a name', { isSelf: true }, { selfName: ' S ' }, 'S'],
    ['own without a name', { isSelf: true }, {}, '我'],
    ['peer title first', { nameCard: 'card' }, { peerName: 'Bob' }, 'Bob'],
    ['name card before nick', { nameCard: 'card', nick: 'nick' }, {}, 'card'],
    ['sender id last', { from: 'bob' }, {}, 'bob'],
    ['nothing known', { from: '' }, {}, '对方'],
  ])('sender label: %s', (_name, fields, options, label) => {
    expect(resolveSenderLabel(chatMessage(fields), options)).toBe(label);
  });

  it.each<[string, Partial<ChatMessage>, 'c2c' | 'group', boolean, boolean, string]>([
    ['peer message', {}, 'c2c', true, false, 'none'],
    ['own sending', { isSelf: true, status: 'unSend' }, 'c2c', true, false, 'sending'],
    ['own failed', { isSelf: true, status: 'fail' }, 'c2c', true, false, 'failed'],
    ['own failed, failures hidden', { isSelf: true, status: 'Failed' }, 'c2c', true, true, 'none'],
    ['own read', { isSelf: true, isPeerRead: true }, 'c2c', true, false, 'read'],
    ['own delivered', { isSelf: true }, 'c2c', true, false, 'delivered'],
    ['own delivered in a group', { isSelf: true }, 'group', true, false, 'none'],
    ['read status off', { isSelf: true, isPeerRead: true }, 'c2c', false, false, 'none'],
  ])('send status: %s', (_name, fields, kind, showRead, hideFailed, status) => {
    expect(resolveSendStatus(chatMessage(fields), kind, showRead, { hideFailed })).toBe(status);
  });

  it.each<[number, string]>([
    [0, ''],
    [Number.NaN, ''],
    [512, '512 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [10240, '10 KB'],
    [3.4 * 1024 ** 2, '3.4 MB'],
    [1.2 * 1024 ** 3, '1.2 GB'],
  ])('formatByteSize(%s) is "%s"', (count, text) => {
    expect(formatByteSize(count)).toBe(text);
  });

  it.each<[number, string]>([
    [7.9, '00:07'],
    [65, '01:05'],
    [7500, '125:00'],
    [-3, '00:00'],
  ])('formatMediaDuration(%s) is %s', (seconds, text) => {
    expect(formatMediaDuration(seconds)).toBe(text);
  });

  it('relay title and keyword matching', () => {
    expect(resolveRelayTitle(chatMessage({ relayAbstractList: [' ', 'bob: hi'] }))).toBe('bob: hi');
    expect(resolveRelayTitle(chatMessage({ relayAbstractList: [], previewText: '  ' }))).toBe('[聊天记录]');
    expect(messageMatchesKeyword(chatMessage({ text: 'Hello World' }), ' world ')).toBe(true);
    expect(messageMatchesKeyword(chatMessage({ text: 'Hello' }), '  ')).toBe(false);
  });
});

describe('reply references', () => {
  it('writes the quoted voice clip with the self name as sender', () => {
    const clip = ownMessage({ messageID: ' v1 ', type: 'TIMSoundElem', soundUrl: 's.mp3', soundSecond: 3, timestampMs: 1_700_000_000_999 });
    const data = JSON.parse(buildReplyCloudData(clip, { selfName: 'S' }));
    expect(Object.keys(data.messageReply)).toEqual(['messageID', 'messageAbstract', 'messageSender', 'messageType', 'version']);
    expect(data.messageReply).toMatchObject({ messageID: 'v1', messageSender: 'S', messageType: 4, version: 1 });
    expect(data.messageReply.messageAbstract).toBe('{"summary":"语音 3″","elemType":4,"timestamp":1700000000}');
  });

  it('reads back what it writes', () => {
    const quoted = chatMessage({ messageID: 'q1', type: 'TIMFileElem', fileName: 'a.pdf', nick: 'Bob' });
    const reader = chatMessage({ cloudCustomData: buildReplyCloudData(quoted) });
    expect(parseReplyReference(reader)).toEqual({ messageId: 'q1', sender: 'Bob', abstractText: 'a.pdf', kind: 'file' });
  });

  const withReply = (reply: unknown) => chatMessage({ cloudCustomData: JSON.stringify({ messageReply: reply }) });

  it.each<[string, unknown, { abstractText: string; kind: string; sender?: string }]>([
    ['plain "[图片消息]"', { messageID: 'x', messageAbstract: '[图片消息]' }, { abstractText: '图片', kind: 'image' }],
    ['label with a rest', { messageID: 'x', messageAbstract: '[文件消息] a.pdf' }, { abstractText: '文件：a.pdf', kind: 'file' }],
    ['label whose rest runs over lines, as free text', { messageID: 'x', messageAbstract: '[文件消息] a\nb' }, { abstractText: '[文件消息] a', kind: 'text' }],
    ['JSON abstract with a textual elemType', { messageID: 'x', messageAbstract: '{"summary":"clip","elemType":"5"}' }, { abstractText: 'clip', kind: 'video' }],
    ['JSON abstract with an unknown number', { messageID: 'x', messageAbstract: '{"summary":"s","elemType":9}' }, { abstractText: 's', kind: 'other' }],
    ['free text, first line', { messageID: 'x', messageAbstract: 'hello\nworld' }, { abstractText: 'hello', kind: 'text' }],
    ['a bare label', { messageID: 'x', messageAbstract: '[名片]' }, { abstractText: '名片', kind: 'other' }],
    ['empty abstract', { messageID: 'x', messageAbstract: '' }, { abstractText: '原消息', kind: 'unknown' }],
    ['missing sender', { messageID: 'x', messageAbstract: 'hi' }, { abstractText: 'hi', kind: 'text', sender: '对方' }],
  ])('parses %s', (_name, reply, expected) => {
    expect(parseReplyReference(withReply(reply))).toMatchObject(expected);
  });

  it.each<[string, string]>([
    ['an array', JSON.stringify({ messageReply: [] })],
    ['a blank id', JSON.stringify({ messageReply: { messageID: ' ' } })],
    ['no id', JSON.stringify({ messageReply: { messageAbstract: 'x' } })],
    ['unparsable JSON', '{messageReply'],
    ['nothing', '  '],
  ])('answers null for %s', (_name, data) => {
    expect(parseReplyReference(chatMessage({ cloudCustomData: data }))).toBeNull();
  });
});
