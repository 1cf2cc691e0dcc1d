import { describe, expect, it } from 'vitest';
import { chatMessage } from '../test-support/homeKit';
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
