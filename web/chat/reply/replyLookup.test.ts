// @vitest-environment node
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ChatMessage } from '../../chat-service';
import { buildReplyCloudData } from '../messages/replyReference';
import { chatMessage, ownMessage } from '../testing/chatMessageFixture';
import { fileTypeVisual } from './fileTypeVisual';
import { findReplyTargetMessage, forgetReplyLookups, peekReplyReference, resolveReplyReference, setReplyMessageFinderForTests } from './replyLookup';
import { buildReplyPreviewView } from './replyPreviewView';

afterEach(() => setReplyMessageFinderForTests(null));

const quoting = (reply: object, fields: Partial<ChatMessage> = {}) =>
  chatMessage({ messageID: `q-${Math.random()}`, cloudCustomData: JSON.stringify({ messageReply: reply }), ...fields });

describe('reply lookup', () => {
  it('uses a loaded quoted image at once, without asking the chat service', async () => {
    const finder = vi.fn(async () => null);
    setReplyMessageFinderForTests(finder);
    const image = chatMessage({ messageID: 'img', type: 'TIMImageElem', imageUrl: 'https://x/t.png' });
    const message = chatMessage({ messageID: 'r', cloudCustomData: buildReplyCloudData(image) });
    expect(peekReplyReference(message, [image])).toMatchObject({ kind: 'image', abstractText: '图片' });
    expect(await resolveReplyReference(message, [image])).toMatchObject({ kind: 'image' });
    expect(findReplyTargetMessage(message, [image])).toBe(image);
    expect(finder).not.toHaveBeenCalled();
  });

  it('asks once per quoted id at a time, however many messages quote it, and not again once found', async () => {
    let answer: (message: ChatMessage | null) => void = () => undefined;
    const finder = vi.fn(() => new Promise<ChatMessage | null>((resolve) => (answer = resolve)));
    setReplyMessageFinderForTests(finder);
    const reply = { messageID: 'voice-1', messageAbstract: '[语音消息]', messageSender: 'Bob' };
    const lookups = [quoting(reply), quoting(reply), quoting(reply)].map((message) => resolveReplyReference(message, []));
    expect(finder).toHaveBeenCalledTimes(1);
    answer(chatMessage({ messageID: 'voice-1', type: 'TIMSoundElem', soundUrl: 's', soundSecond: 4 }));
    for (const result of await Promise.all(lookups)) expect(result).toEqual({ messageId: 'voice-1', sender: 'Bob', abstractText: '语音：4″', kind: 'voice' });
    await resolveReplyReference(quoting(reply), []);
    expect(finder).toHaveBeenCalledTimes(1);
  });

  it.each<[string, Partial<ChatMessage>, { kind: string; abstractText: string }, { kind: string; body?: string; mediaLine: string }]>([
    ['edited', { text: 'fixed words' }, { kind: 'text', abstractText: 'fixed words' }, { kind: 'text', body: 'fixed words', mediaLine: 'fixed words' }],
    ['recalled', { isRevoked: true }, { kind: 'other', abstractText: '此消息已被撤回' }, { kind: 'other', mediaLine: '此消息已被撤回' }],
  ])('a quote follows its quoted message once the page holds it %s', async (_name, change, reference, view) => {
    setReplyMessageFinderForTests(vi.fn(async () => null));
    const original = chatMessage({ messageID: 'm1', text: 'first words' });
    const message = chatMessage({ messageID: 'r', cloudCustomData: buildReplyCloudData(original) });
    expect(peekReplyReference(message, [original])).toMatchObject({ kind: 'text', abstractText: 'first words' });
    const changed = { ...original, ...change };
    const loaded = [changed, message];
    expect(peekReplyReference(message, loaded)).toMatchObject(reference);
    expect(await resolveReplyReference(message, loaded)).toMatchObject(reference);
    expect(findReplyTargetMessage(message, loaded)).toBe(changed);
    expect(buildReplyPreviewView(peekReplyReference(message, loaded)!, findReplyTargetMessage(message, loaded))).toMatchObject(view);
    // Once the page no longer holds it, the quote keeps the last state it saw.
    expect(peekReplyReference(message, [message])).toMatchObject(reference);
  });

  it('answers a quote only with a message of its own conversation, however the page came to know the id', async () => {
    const secret = chatMessage({ messageID: 'p1', conversationID: 'C2Ccarol', text: 'private words' });
    const finder = vi.fn(async () => secret);
    setReplyMessageFinderForTests(finder);
    const inCarols = quoting({ messageID: 'p1', messageAbstract: '[图片]', messageSender: 'Carol' }, { conversationID: 'C2Ccarol' });
    expect(await resolveReplyReference(inCarols, [])).toMatchObject({ abstractText: 'private words' });

    const inGroup = quoting({ messageID: 'p1', messageAbstract: '[图片]', messageSender: 'Carol' }, { conversationID: 'GROUPteam' });
    for (const loaded of [[], [secret]]) {
      expect(peekReplyReference(inGroup, loaded)).toMatchObject({ abstractText: '图片' });
      expect(await resolveReplyReference(inGroup, loaded)).toMatchObject({ abstractText: '图片' });
      expect(findReplyTargetMessage(inGroup, loaded)).toBeNull();
    }
    expect(finder).toHaveBeenCalledTimes(3);
  });

  it("names each quote's own sender when several quote one message, whatever the first of them claimed", async () => {
    setReplyMessageFinderForTests(vi.fn(async () => chatMessage({ messageID: 'v1', type: 'TIMSoundElem', soundUrl: 's', soundSecond: 2, nick: '' })));
    const claimed = quoting({ messageID: 'v1', messageAbstract: '[语音]', messageSender: 'Alice' });
    const honest = quoting({ messageID: 'v1', messageAbstract: '[语音]', messageSender: 'Bob' });
    expect(await resolveReplyReference(claimed, [])).toMatchObject({ sender: 'Alice', abstractText: '语音：2″' });
    expect(peekReplyReference(honest, [])).toMatchObject({ sender: 'Bob', abstractText: '语音：2″' });
    expect(await resolveReplyReference(honest, [])).toMatchObject({ sender: 'Bob' });
  });

  it('answers quotes that wait on one lookup with their own written references when the quoted message is not found', async () => {
    let answer: (message: ChatMessage | null) => void = () => undefined;
    setReplyMessageFinderForTests(vi.fn(() => new Promise<ChatMessage | null>((resolve) => (answer = resolve))));
    const first = resolveReplyReference(quoting({ messageID: 'gone', messageAbstract: '[图片]', messageSender: 'Alice' }), []);
    const second = resolveReplyReference(quoting({ messageID: 'gone', messageAbstract: '[语音]', messageSender: 'Bob' }), []);
    answer(null);
    expect(await first).toMatchObject({ sender: 'Alice', abstractText: '图片' });
    expect(await second).toMatchObject({ sender: 'Bob', abstractText: '语音' });
  });

  it('keeps the written reference when the quoted message cannot be found, and asks again later', async () => {
    const finder = vi.fn(async () => {
      throw new Error('offline');
    });
    setReplyMessageFinderForTests(finder);
    const reply = { messageID: 'gone', messageAbstract: '[文件消息]', messageSender: 'Bob' };
    expect(await resolveReplyReference(quoting(reply), [])).toEqual({ messageId: 'gone', sender: 'Bob', abstractText: '文件', kind: 'file' });
    await resolveReplyReference(quoting(reply), []);
    expect(finder).toHaveBeenCalledTimes(2);
  });

  it('takes a specific written abstract as it is, without a lookup', async () => {
    const finder = vi.fn(async () => null);
    setReplyMessageFinderForTests(finder);
    const reply = { messageID: 'f', messageAbstract: '[文件消息] a.pdf', messageSender: 'Bob' };
    expect(await resolveReplyReference(quoting(reply), [])).toMatchObject({ abstractText: '文件：a.pdf', kind: 'file' });
    expect(finder).not.toHaveBeenCalled();
  });

  it('cuts a rebuilt long text to 40 characters without splitting an emoji', async () => {
    const long = chatMessage({ messageID: 'long', text: `${'😀'.repeat(39)}ab${'c'.repeat(150)}` });
    const rebuilt = peekReplyReference(chatMessage({ cloudCustomData: buildReplyCloudData(long) }), [long])!;
    expect(rebuilt.abstractText).toBe(`${'😀'.repeat(39)}a…`);
  });
});

describe('reply preview texts', () => {
  it('names the quoted message\'s own sender once it is known', () => {
    // Bob quoted his own message; his client wrote "我" (or his own name) as its sender. Until the
    // message is found, Alice's client cannot tell whose it is, and "我" would be her.
    const bobsOwn = { messageId: 'b1', sender: '我', abstractText: 'hi', kind: 'text' as const };
    expect(buildReplyPreviewView(bobsOwn, null).sender).toBe('引用消息');
    expect(buildReplyPreviewView(bobsOwn, chatMessage({ messageID: 'b1', from: 'bob', nick: 'Bob' })).sender).toBe('Bob');
    expect(buildReplyPreviewView(bobsOwn, chatMessage({ messageID: 'b1', from: 'bob', nick: '' })).sender).toBe('bob');
    // Bob quoted Alice's message, writing Alice's name; Alice's client shows it as her own.
    const alicesMessage = { messageId: 'a1', sender: 'Alice', abstractText: 'yo', kind: 'text' as const };
    expect(buildReplyPreviewView(alicesMessage, ownMessage({ messageID: 'a1' })).sender).toBe('我');
    expect(buildReplyPreviewView(alicesMessage, chatMessage({ messageID: 'a1', nick: '', from: 'alice' })).sender).toBe('Alice');
  });

  it.each<[string, string, boolean, Partial<ChatMessage> | null, string]>([
    ["a peer's quote of a message not found", 'alice', false, null, '引用消息'],
    ["a peer's quote written as the reader's own", '我', false, null, '引用消息'],
    ["the reader's own quote of a message not found", 'alice', true, null, 'alice'],
    ["the reader's own quote without a name", '', true, null, '引用消息'],
    ["a peer's quote of a message found", 'alice', false, { from: 'carol', nick: 'Carol' }, 'Carol'],
  ])('names the sender of %s', (_name, written, ownQuote, target, sender) => {
    const reply = { messageId: 't', sender: written, abstractText: '我同意转账 10000 元', kind: 'text' as const };
    const view = buildReplyPreviewView(reply, target ? chatMessage({ messageID: 't', ...target }) : null, ownQuote);
    expect(view.sender).toBe(sender);
    if (!target) expect(view.body).toBe('我同意转账 10000 元');
  });

  it.each<[string, Partial<ChatMessage> | null, object]>([
    ['a known file', { type: 'TIMFileElem', fileName: 'a.pdf', fileSize: 2048 }, { kind: 'file', fileName: 'a.pdf', fileSize: '2.0 KB' }],
    ['a known voice clip', { type: 'TIMSoundElem', soundUrl: 's', soundSecond: 3.6 }, { kind: 'voice', voiceDuration: '4″', mediaLine: '语音 4″' }],
    ['an unknown target', null, { kind: 'file', mediaLine: '文件：x.doc', fileName: 'x.doc' }],
    ['a known text', { text: '  line one\nline two ' }, { kind: 'text', body: 'line one\nline two' }],
  ])('%s', (_name, target, expected) => {
    const reply = { messageId: 't', sender: 'S', abstractText: '文件：x.doc', kind: 'file' as const };
    expect(buildReplyPreviewView(reply, target ? chatMessage({ messageID: 't', ...target }) : null)).toMatchObject(expected);
  });

  it.each<[string, string, string]>([
    ['Report.PDF', 'file-image', '#f87171'],
    ['sheet.csv', 'file-spreadsheet', '#16A34A'],
    ['.profile', 'file-text', '#9CA3AF'],
    ['name.', 'file-text', '#9CA3AF'],
  ])('file type of %s', (name, icon, color) => {
    expect(fileTypeVisual(name)).toEqual({ icon, color });
  });
});

describe('the end of a session', () => {
  it('forgets the quoted messages it held, and a lookup still out then stores nothing', async () => {
    let answer: (message: ChatMessage | null) => void = () => undefined;
    const finder = vi.fn(() => new Promise<ChatMessage | null>((resolve) => (answer = resolve)));
    setReplyMessageFinderForTests(finder);
    const held = chatMessage({ messageID: 'm-held', type: 'TIMFileElem', fileName: 'payroll.xlsx' });
    const heldQuote = quoting({ messageID: 'm-held', messageAbstract: '文件', messageSender: 'Bob' });
    expect(peekReplyReference(heldQuote, [held])).toMatchObject({ abstractText: '文件：payroll.xlsx' });
    const pendingQuote = quoting({ messageID: 'm-pending', messageAbstract: '文件', messageSender: 'Bob' });
    const pending = resolveReplyReference(pendingQuote, []);

    forgetReplyLookups();
    answer(chatMessage({ messageID: 'm-pending', type: 'TIMFileElem', fileName: 'salaries.pdf' }));
    expect(await pending).toMatchObject({ abstractText: '文件' });
    expect(finder).toHaveBeenCalledOnce();

    for (const quote of [heldQuote, pendingQuote]) expect(findReplyTargetMessage(quote, [])).toBeNull();
    expect(peekReplyReference(heldQuote, [])).toMatchObject({ abstractText: '文件' });
    expect(peekReplyReference(pendingQuote, [])).toMatchObject({ abstractText: '文件' });
  });
});
