import { beforeEach, describe, expect, it } from 'vitest';
import {
  collectMentions,
  createMentionToken,
  deleteComposerRange,
  getComposerSelection,
  insertNodesAtRange,
  isPlainCharacterDeletion,
  renderDraftIntoEditor,
  resolveDeletionRange,
  serializeComposer,
  textInsertion,
} from './composerDom';

let editor: HTMLElement;

beforeEach(() => {
  document.body.innerHTML = '<div id="e" contenteditable="true"></div>';
  editor = document.getElementById('e')!;
});

function caretAt(node: Node, offset: number): void {
  const range = document.createRange();
  range.setStart(node, offset);
  range.collapse(true);
  window.getSelection()!.removeAllRanges();
  window.getSelection()!.addRange(range);
}

describe('composer content', () => {
  it('renders a, an emoji and b, and Backspace after the image removes the whole token', () => {
    renderDraftIntoEditor(editor, 'a[e:001]b');
    expect([...editor.childNodes].map((node) => node.nodeName)).toEqual(['#text', 'SPAN', '#text']);
    expect(editor.querySelector('img')?.getAttribute('width')).toBe('18');
    caretAt(editor, 2);
    const text = serializeComposer(editor, '');
    const range = resolveDeletionRange(text, getComposerSelection(editor)!, 'backward');
    expect(range).toEqual({ start: 1, end: 8 });
    deleteComposerRange(editor, range!.start, range!.end);
    expect(serializeComposer(editor, '')).toBe('ab');
  });

  it('leaves the editor alone when it already holds the draft', () => {
    renderDraftIntoEditor(editor, 'hi');
    editor.appendChild(createMentionToken({ label: '张三', userId: 'u3', all: false }));
    expect(renderDraftIntoEditor(editor, 'hi@张三')).toBe(false);
    expect(editor.querySelector('.composer-mention-token')).not.toBeNull();
  });

  it.each([
    ['a selection starting inside a token widens to it', 'x[e:01]y', { start: 3, end: 8, collapsed: false }, 'backward', { start: 1, end: 8 }],
    ['Backspace at a line start removes the line feed', 'ab\ncd', { start: 3, end: 3, collapsed: true }, 'backward', { start: 2, end: 3 }],
    ['Backspace at position 0 does nothing special', 'ab', { start: 0, end: 0, collapsed: true }, 'backward', null],
    ['Delete before a token removes it', '[e:7]z', { start: 0, end: 0, collapsed: true }, 'forward', { start: 0, end: 5 }],
    ['plain letters are left to the editor', 'abc', { start: 2, end: 2, collapsed: true }, 'backward', null],
    ['a token with other characters is text', '[e:a-b]', { start: 7, end: 7, collapsed: true }, 'backward', null],
  ] as const)('%s', (_label, text, selection, direction, expected) => {
    expect(resolveDeletionRange(text, selection, direction)).toEqual(expected);
  });

  it('pastes x CR LF y LF as two lines and a trailing break, with the caret on the empty last line', () => {
    const range = document.createRange();
    range.selectNodeContents(editor);
    const insertion = textInsertion('x\r\ny\n');
    insertNodesAtRange(range, insertion.nodes, insertion.caret);
    expect(serializeComposer(editor, '')).toBe('x\ny\n');
    expect(editor.querySelectorAll('br')).toHaveLength(3);
    expect(editor.lastElementChild?.getAttribute('data-composer-trailing-break')).toBe('1');
    expect(getComposerSelection(editor)).toEqual({ start: 4, end: 4, collapsed: true });
  });

  it('collects each mentioned member once, and everybody as a flag', () => {
    editor.append(
      createMentionToken({ label: 'Bob', userId: 'bob', all: false }),
      document.createTextNode(' hi '),
      createMentionToken({ label: '所有人', userId: '', all: true }),
      createMentionToken({ label: 'Bob', userId: ' bob ', all: false }),
    );
    expect(collectMentions(editor)).toEqual({ atUserList: ['bob'], atAll: true });
    expect(serializeComposer(editor, '')).toBe('@Bob hi @所有人@Bob');
  });

  it('serialises no-break spaces as blanks and drops zero-width spaces', () => {
    editor.append(document.createTextNode('a\u00a0b\u200b'));
    expect(serializeComposer(editor, '')).toBe('a b');
    expect(serializeComposer(null, 'x\r\ny')).toBe('x\ny');
  });
});

describe('a plain character deleted by the editor itself', () => {
  // Draft, the text node and the caret's offset in it, the direction; whether the key needs no serialising.
  it.each<[string, number, number, 'backward' | 'forward', boolean]>([
    ['hello world', 0, 5, 'backward', true],
    ['hello world', 0, 5, 'forward', true],
    ['hello world', 0, 0, 'backward', false],
    ['hello world', 0, 11, 'forward', false],
    ['你好', 0, 1, 'backward', true],
    ['a[e:001]b c', 2, 2, 'backward', true],
    ['a[e:001]b c', 0, 1, 'forward', false],
    ['see [x] here', 0, 5, 'backward', false],
    ['word', 0, 2, 'backward', false],
    ['e:ab', 0, 2, 'backward', false],
    ['one\ntwo three', 2, 3, 'backward', true],
  ])('%j, node %i at %i, %s: %s', (draft, nodeIndex, offset, direction, plain) => {
    renderDraftIntoEditor(editor, draft);
    const node = editor.childNodes[nodeIndex]!;
    expect(node.nodeType).toBe(Node.TEXT_NODE);
    caretAt(node, offset);
    expect(isPlainCharacterDeletion(editor, direction)).toBe(plain);
    // Whenever the editor's own deletion is taken, the whole-draft rule would have left the key to it too.
    if (plain) expect(resolveDeletionRange(serializeComposer(editor, ''), getComposerSelection(editor)!, direction)).toBeNull();
  });

  it('is never taken for a caret outside a text node of the editor', () => {
    renderDraftIntoEditor(editor, 'hello world');
    caretAt(editor, 1);
    expect(isPlainCharacterDeletion(editor, 'backward')).toBe(false);
    const outside = document.body.appendChild(document.createTextNode('outside text'));
    caretAt(outside, 3);
    expect(isPlainCharacterDeletion(editor, 'backward')).toBe(false);
  });
});
