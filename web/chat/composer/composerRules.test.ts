// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { buildMentionOptions, detectMentionQuery, mentionEmptyText } from './mentionOptions';
import { enterOutcome, sendKeyHint } from './sendKeys';
import { restoredHeight } from './useComposerHeight';
import { createTypingSignal, type TypingStatusChange } from './useTypingSignal';

const keys = (mods: string) => ({ shiftKey: mods.includes('shift'), ctrlKey: mods.includes('ctrl'), metaKey: mods.includes('meta'), altKey: mods.includes('alt') });

describe('send keys', () => {
  it.each([
    ['Enter', '', false, 'send'],
    ['Enter', 'shift', false, 'newline'],
    ['Enter', 'ctrl', false, 'newline'],
    ['Enter', 'meta', true, 'newline'],
    ['Enter', 'alt', false, 'default'],
    ['Ctrl+Enter', 'ctrl', false, 'send'],
    ['Ctrl+Enter', 'meta', true, 'send'],
    ['Ctrl+Enter', 'meta', false, 'default'],
    ['Ctrl+Enter', '', false, 'newline'],
    ['Ctrl+Enter', 'shift', false, 'newline'],
    ['Ctrl+Enter', 'ctrl shift', false, 'newline'],
  ] as const)('%s with [%s] on mac=%s: %s', (shortcut, mods, mac, outcome) => {
    expect(enterOutcome(shortcut, keys(mods), mac)).toBe(outcome);
  });

  it('names the keys in the hint', () => {
    expect(sendKeyHint('Enter', false)).toBe('Enter 发送 · Ctrl + Enter 换行');
    expect(sendKeyHint('Ctrl+Enter', true)).toBe('⌘ + Enter 发送 · Enter 换行');
  });
});

describe('composer height', () => {
  it.each([
    ['1000', 258],
    ['abc', 172],
    ['-5', 172],
    ['100', 172],
    ['200', 200],
    [null, 172],
  ])('stored %s restores %s', (stored, height) => {
    expect(restoredHeight(stored, 172)).toBe(height);
  });
});

describe('typing signal', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function setup() {
    const sent: TypingStatusChange[] = [];
    let focused = true;
    const signal = createTypingSignal({
      peer: () => ({ conversationId: 'C2Cbob', userId: 'bob' }),
      editorFocused: () => focused,
      now: () => Date.now(),
      emit: (change) => sent.push(change),
    });
    return { signal, sent, blur: () => (focused = false) };
  }

  it('says typing at the first key and again only 3 s later, and stops 5 s after the last key', async () => {
    const { signal, sent } = setup();
    let text = '';
    for (let second = 0; second < 4; second += 1) {
      signal.onDraftChange(text, (text += 'a'));
      await vi.advanceTimersByTimeAsync(1000);
    }
    expect(sent.map((change) => change.isTyping)).toEqual([true, true]);
    await vi.advanceTimersByTimeAsync(3999);
    expect(sent).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(1);
    expect(sent[2]).toEqual({ conversationId: 'C2Cbob', userId: 'bob', isTyping: false });
  });

  it('stops at once when the text is emptied, and does not start while the editor is not focused', () => {
    const { signal, sent, blur } = setup();
    signal.onDraftChange('', 'a');
    signal.onDraftChange('a', '  ');
    expect(sent.map((change) => change.isTyping)).toEqual([true, false]);
    blur();
    signal.onDraftChange('', 'b');
    expect(sent).toHaveLength(2);
  });
});

describe('mention options', () => {
  const members = [
    { userID: 'me', nick: '我' },
    { userID: 'u2', nick: '张三', nameCard: '三哥' },
    { userID: 'u1', nick: '李四' },
    { userID: ' ', nick: '空' },
    { userID: 'u10', nick: 'Item 10' },
    { userID: 'u9', nick: 'Item 9' },
  ];

  it('lists members by label in Chinese collation with numeric order, without oneself', () => {
    const options = buildMentionOptions(members, '', 'me', false);
    expect(options.map((option) => option.label)).toEqual(['李四', '三哥', 'Item 9', 'Item 10']);
    expect(options.find((option) => option.userId === 'u2')?.subtitle).toBe('张三');
  });

  it.each([
    ['', true],
    ['所', true],
    ['AL', true],
    ['x', false],
  ])('an owner sees everybody first for the query %j: %s', (query, shown) => {
    expect(buildMentionOptions([{ userID: 'x1', nick: 'x' }], query, 'me', true)[0]?.all === true).toBe(shown);
  });

  it('matches either name and the user id, and never lists more than 80', () => {
    expect(buildMentionOptions(members, '张', 'me', false).map((o) => o.userId)).toEqual(['u2']);
    expect(buildMentionOptions(members, 'U1', 'me', false).map((o) => o.userId)).toEqual(['u1', 'u10']);
    const many = Array.from({ length: 120 }, (_, index) => ({ userID: `m${index}` }));
    expect(buildMentionOptions(many, '', 'me', true)).toHaveLength(80);
    expect(buildMentionOptions([], '', 'me', false)).toEqual([]);
  });

  it.each([
    ['@', ''],
    ['hi @张', '张'],
    ['mail@x', null],
    ['@张 ', null],
    ['a\u00a0@b', 'b'],
  ])('the text %j before the caret triggers %j', (text, query) => {
    expect(detectMentionQuery(text)).toBe(query);
  });

  it('explains an empty list', () => {
    expect(mentionEmptyText('云端搜索未开通', 'x', true)).toBe('云端搜索未开通');
    expect(mentionEmptyText('', 'x', true)).toBe('没有匹配的成员');
    expect(mentionEmptyText('', '', true)).toBe('继续输入成员名称搜索，或直接选择 @所有人');
  });
});
