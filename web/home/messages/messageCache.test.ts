import { describe, expect, it } from 'vitest';
import type { ChatMessage } from '../../chat-service';
import { chatMessage } from '../../test-support/homeKit';
import { escapeAttributeValue, mergeMessages, mergeNewestPage, messageSequence, type MergeMode } from './messageCache';
import { formatMainWindowSize, parseMainWindowSize, sizeWorthSaving } from './windowSize';

const a = chatMessage('a');
const b = chatMessage('b', { text: 'old' });
const b2 = chatMessage('b', { text: 'new' });
const c = chatMessage('c');

const shape = (list: ReturnType<typeof mergeMessages>) => list.map((message) => `${message.messageID}:${message.text}`);

describe('mergeMessages', () => {
  it.each<[MergeMode, string[]]>([
    ['append', ['a:a', 'b:new', 'c:c']],
    ['prepend', ['b:old', 'c:c', 'a:a']],
    ['replace', ['b:new', 'c:c']],
  ])('cached a, b with incoming b2, c in %s mode', (mode, expected) => {
    expect(shape(mergeMessages([a, b], [b2, c], mode))).toEqual(expected);
  });

  it('a copy from another sender under a placed id takes no place: live after the message, or held before its page loads', () => {
    const carols = chatMessage('b', { from: 'carol', text: 'yes' });
    const mallorys = chatMessage('b', { from: 'mallory', text: 'no' });
    expect(shape(mergeMessages([a, carols], [mallorys, c], 'append'))).toEqual(['a:a', 'b:yes', 'c:c']);
    expect(shape(mergeMessages([a, mallorys], [carols, c], 'prepend'))).toEqual(['b:yes', 'c:c', 'a:a']);
    expect(mergeMessages([carols], [chatMessage('b', { from: 'carol', text: 'edited' })])[0]).toMatchObject({ from: 'carol', text: 'edited' });
  });

  it('drops messages without an id', () => {
    expect(shape(mergeMessages([a], [chatMessage('  '), c]))).toEqual(['a:a', 'c:c']);
  });

  it('a chain of merges gives what merging each step into a fresh copy of the list gives', () => {
    const carols = chatMessage('x', { from: 'carol', text: 'carol' });
    const mallorys = chatMessage('x', { from: 'mallory', text: 'mallory' });
    const steps: [MergeMode, ChatMessage[]][] = [
      ['append', [a, b]],
      ['append', [b2, c]],
      ['prepend', [chatMessage('o1'), chatMessage('o2')]],
      ['prepend', [chatMessage('o0'), chatMessage('o1', { text: 'again' })]],
      ['append', [carols, chatMessage(' d '), chatMessage('')]],
      ['append', [mallorys, chatMessage('d', { text: 'edited' })]],
      ['prepend', [mallorys, chatMessage('o-1')]],
      ['append', [chatMessage('o2', { text: 'late copy' }), chatMessage('e'), chatMessage('e', { text: 'twice' })]],
      ['prepend', [chatMessage('o-3'), chatMessage('o-2'), chatMessage('o-3', { text: 'twice' })]],
    ];
    let chained: ChatMessage[] = [];
    let fresh: ChatMessage[] = [];
    for (const [mode, incoming] of steps) {
      chained = mergeMessages(chained, incoming, mode);
      fresh = mergeMessages([...fresh], incoming, mode);
      expect(shape(chained)).toEqual(shape(fresh));
    }
    expect(shape(chained)).toEqual(['o-3:twice', 'o-2:o-2', 'x:mallory', 'o-1:o-1', 'o0:o0', 'o1:o1', 'o2:late copy', 'a:a', 'b:new', 'c:c', 'd:edited', 'e:twice']);
  });

  it.each<MergeMode>(['append', 'prepend'])('merging a page in %s mode reads none of the messages already merged', (mode) => {
    let reads = 0;
    const counted = (id: string): ChatMessage => {
      const message = chatMessage(id);
      return Object.defineProperty(message, 'messageID', { get: () => ((reads += 1), id) });
    };
    const history = mergeMessages([], Array.from({ length: 2000 }, (_, index) => counted(`h${index}`)));
    reads = 0;
    const page = Array.from({ length: 15 }, (_, index) => chatMessage(`p${index}`));
    const merged = mergeMessages(history, page, mode);
    expect(reads).toBe(0);
    expect(merged).toHaveLength(2015);
    expect(merged[mode === 'append' ? 2000 : 0]!.messageID).toBe('p0');
  });
});

describe('mergeNewestPage', () => {
  it('keeps local, unsent and received copies that the page does not hold, the page copy winning', () => {
    const page = [chatMessage('m1'), chatMessage('m2', { text: 'server' })];
    const cached = [
      chatMessage('m2', { text: 'local' }),
      chatMessage('local-file', { status: 'unSend' }),
      chatMessage('failed', { status: 'fail' }),
      chatMessage('received-during-load'),
    ];
    expect(shape(mergeNewestPage(page, cached))).toEqual(['m1:m1', 'm2:server', 'local-file:local-file', 'failed:failed', 'received-during-load:received-during-load']);
  });
});

describe('message sequence and lookups', () => {
  it.each([
    [chatMessage('x', { sequence: 7 }), 7],
    [chatMessage('x', { rawMessage: { sequence: 9 } }), 9],
    [chatMessage('x', { rawMessage: { seq: '4' } }), 4],
    [chatMessage('x', { sequence: -1, rawMessage: { sequence: 0 } }), 0],
  ])('sequence %#', (message, expected) => {
    expect(messageSequence(message)).toBe(expected);
  });

  it('escapes ids for an attribute selector', () => {
    const id = 'a"b\\c]';
    const element = document.createElement('div');
    element.setAttribute('data-message-id', id);
    document.body.append(element);
    expect(document.querySelector(`[data-message-id="${escapeAttributeValue(id)}"]`)).toBe(element);
    element.remove();
  });

});

describe('main window size', () => {
  it.each([
    ['{"width":1280,"height":820}', { width: 1280, height: 820 }],
    ['{"width":1280.6,"height":820.2}', { width: 1281, height: 820 }],
    ['{"width":700,"height":900}', null],
    ['{"width":1280}', null],
    ['not json', null],
    ['null', null],
  ])('reads %s', (text, expected) => {
    expect(parseMainWindowSize(text)).toEqual(expected);
  });

  it.each([
    [{ width: 1280, height: 820 }, '{"width":1280,"height":820}'],
    [{ width: 900, height: 700 }, null],
    [{ width: 0, height: 900 }, null],
  ])('a resize to %o stores %s', (size, expected) => {
    const worth = sizeWorthSaving(size);
    expect(worth ? formatMainWindowSize(worth) : null).toBe(expected);
  });
});
