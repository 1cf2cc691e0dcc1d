// The composer's editor content: text nodes, line breaks, a trailing break, inline emoji and
// mention tokens, with their serialisation and the offsets into the serialised draft.
import { defaultEmojiImagePath, encodeDefaultEmojiToken, splitEmojiTokens } from '../emoji/defaultEmoji';

export const INLINE_EMOJI_CLASS = 'composer-inline-emoji';
export const MENTION_TOKEN_CLASS = 'composer-mention-token';

export interface ComposerSelection {
  start: number;
  end: number;
  collapsed: boolean;
}

export interface MentionTokenInput {
  label: string;
  userId: string;
  all: boolean;
}

export function normalizeDraftText(text: string): string {
  return text.replace(/\u200b/g, '').replace(/\r\n/g, '\n');
}

function isElement(node: Node): node is HTMLElement {
  return node.nodeType === Node.ELEMENT_NODE;
}

export function isInlineEmoji(node: Node): boolean {
  return isElement(node) && node.classList.contains(INLINE_EMOJI_CLASS);
}

export function isMentionToken(node: Node): boolean {
  return isElement(node) && node.classList.contains(MENTION_TOKEN_CLASS);
}

function isBreak(node: Node): boolean {
  return isElement(node) && node.tagName === 'BR';
}

function isTrailingBreak(node: Node): boolean {
  return isBreak(node) && (node as HTMLElement).dataset.composerTrailingBreak === '1';
}

/** An atomic child: counted whole and never entered. */
function isAtom(node: Node): boolean {
  return isInlineEmoji(node) || isMentionToken(node) || isBreak(node);
}

export function serializeNode(node: Node): string {
  if (node.nodeType === Node.TEXT_NODE) return (node.textContent ?? '').replace(/\u00a0/g, ' ');
  if (!isElement(node)) return '';
  if (isTrailingBreak(node)) return '';
  if (isBreak(node)) return '\n';
  if (isInlineEmoji(node)) return encodeDefaultEmojiToken(node.dataset.emojiId ?? '');
  if (isMentionToken(node)) return node.dataset.mentionText ?? '';
  return [...node.childNodes].map(serializeNode).join('');
}

export function nodeLength(node: Node): number {
  return serializeNode(node).length;
}

export function serializeComposer(editor: HTMLElement | null, draft: string): string {
  if (!editor) return normalizeDraftText(draft);
  return normalizeDraftText([...editor.childNodes].map(serializeNode).join(''));
}

/** Whether the editor holds more than blanks; cheaper than serialising it, so it can run on every key. */
export function editorHoldsText(editor: HTMLElement | null): boolean {
  if (!editor) return false;
  if (normalizeDraftText(editor.textContent ?? '').trim() !== '') return true;
  return editor.querySelector(`.${INLINE_EMOJI_CLASS}`) !== null;
}

/** The offset of a DOM position inside the editor, in serialised characters. */
function offsetOf(editor: HTMLElement, container: Node, offset: number): number {
  let total = 0;
  if (container === editor) {
    for (const child of [...editor.childNodes].slice(0, offset)) total += nodeLength(child);
    return total;
  }
  const walk = (node: Node): boolean => {
    if (node === container) {
      if (node.nodeType === Node.TEXT_NODE) {
        total += Math.min(offset, node.textContent?.length ?? 0);
        return true;
      }
      const children = [...node.childNodes];
      for (let index = 0; index < Math.min(offset, children.length); index += 1) total += nodeLength(children[index]!);
      return true;
    }
    if (node.nodeType === Node.TEXT_NODE || isAtom(node)) {
      total += nodeLength(node);
      return false;
    }
    for (const child of node.childNodes) if (walk(child)) return true;
    return false;
  };
  for (const child of editor.childNodes) if (walk(child)) return total;
  return total;
}

export function getComposerSelection(editor: HTMLElement): ComposerSelection | null {
  const selection = window.getSelection();
  if (!selection || selection.rangeCount === 0) return null;
  const range = selection.getRangeAt(0);
  if (!editor.contains(range.startContainer) || !editor.contains(range.endContainer)) return null;
  const start = offsetOf(editor, range.startContainer, range.startOffset);
  const end = offsetOf(editor, range.endContainer, range.endOffset);
  return { start: Math.min(start, end), end: Math.max(start, end), collapsed: range.collapsed };
}

/** Where offset n of the serialised draft lies in the editor. */
export function locateComposerOffset(editor: HTMLElement, n: number): { node: Node; offset: number } {
  let rest = n;
  const children = [...editor.childNodes];
  for (let index = 0; index < children.length; index += 1) {
    const child = children[index]!;
    const length = nodeLength(child);
    if (rest > length) {
      rest -= length;
      continue;
    }
    if (child.nodeType === Node.TEXT_NODE) return { node: child, offset: Math.min(rest, child.textContent?.length ?? 0) };
    if (isAtom(child)) return { node: editor, offset: rest <= 0 ? index : index + 1 };
    return { node: child, offset: Math.min(rest, child.childNodes.length) };
  }
  return { node: editor, offset: children.length };
}

const EMOJI_TOKEN = /\[e:[0-9A-Za-z]+\]/g;

function emojiTokenSpans(text: string): Array<[number, number]> {
  return [...text.matchAll(EMOJI_TOKEN)].map((match) => [match.index, match.index + match[0].length]);
}

const EMOJI_TOKEN_BODY = /^[0-9A-Za-z:]*$/;

/**
 * Whether Backspace or Delete at the caret removes one plain character, which the editor's own
 * deletion does, so the draft need not be serialised for the key: the caret is in a text node, the
 * character is in that node, and the node can be no part of an emoji token or a line break (it
 * holds no bracket and no line feed, and something no token could hold whole).
 */
export function isPlainCharacterDeletion(editor: HTMLElement, direction: 'backward' | 'forward'): boolean {
  const selection = window.getSelection();
  if (!selection || selection.rangeCount === 0 || !selection.isCollapsed) return false;
  const node = selection.focusNode;
  if (!node || node.nodeType !== Node.TEXT_NODE || !editor.contains(node)) return false;
  const text = node.textContent ?? '';
  const at = direction === 'backward' ? selection.focusOffset - 1 : selection.focusOffset;
  if (at < 0 || at >= text.length || /[[\]\n\r\u200b]/.test(text)) return false;
  return !EMOJI_TOKEN_BODY.test(text);
}

/** The range Backspace (backward) or Delete (forward) removes itself, or null for the editor's own deletion. */
export function resolveDeletionRange(text: string, selection: ComposerSelection, direction: 'backward' | 'forward'): { start: number; end: number } | null {
  const spans = emojiTokenSpans(text);
  if (!selection.collapsed) {
    let { start, end } = selection;
    let changed = true;
    while (changed) {
      changed = false;
      for (const [from, to] of spans) {
        const overlaps = from < end && to > start;
        if (overlaps && (from < start || to > end)) {
          start = Math.min(start, from);
          end = Math.max(end, to);
          changed = true;
        }
      }
    }
    return start < end ? { start, end } : null;
  }
  const p = direction === 'backward' ? selection.start - 1 : selection.start;
  if (p < 0 || p >= text.length) return null;
  const inside = spans.find(([from, to]) => p >= from && p < to);
  if (inside) return { start: inside[0], end: inside[1] };
  return text[p] === '\n' ? { start: p, end: p + 1 } : null;
}

/** The mentioned users of the editor, in document order, and whether everybody is mentioned. */
export function collectMentions(editor: HTMLElement | null): { atUserList: string[]; atAll: boolean } {
  const atUserList: string[] = [];
  let atAll = false;
  const walk = (node: Node) => {
    if (!isElement(node)) return;
    if (isMentionToken(node)) {
      if (node.dataset.mentionAll === '1') atAll = true;
      const userId = (node.dataset.mentionUserId ?? '').trim();
      if (userId !== '' && !atUserList.includes(userId)) atUserList.push(userId);
      return;
    }
    node.childNodes.forEach(walk);
  };
  editor?.childNodes.forEach(walk);
  return { atUserList, atAll };
}

export function createInlineEmoji(name: string): HTMLElement {
  const span = document.createElement('span');
  span.className = INLINE_EMOJI_CLASS;
  span.contentEditable = 'false';
  span.dataset.emojiId = name;
  const image = document.createElement('img');
  image.src = defaultEmojiImagePath(name);
  image.alt = '';
  image.width = 18;
  image.height = 18;
  image.draggable = false;
  span.appendChild(image);
  return span;
}

export function createMentionToken({ label, userId, all }: MentionTokenInput): HTMLElement {
  const span = document.createElement('span');
  span.className = MENTION_TOKEN_CLASS;
  span.contentEditable = 'false';
  const text = `@${label.trim()}`;
  span.dataset.mentionText = text;
  if (all) span.dataset.mentionAll = '1';
  else span.dataset.mentionUserId = userId.trim();
  span.textContent = text;
  return span;
}

function createTrailingBreak(): HTMLBRElement {
  const br = document.createElement('br');
  br.dataset.composerTrailingBreak = '1';
  return br;
}

/** The nodes of a text: non-empty lines with a line break between them, and a trailing break when it ends with one. */
function textNodes(text: string): { nodes: Node[]; trailing: HTMLBRElement | null } {
  const lines = normalizeDraftText(text).split('\n');
  const nodes: Node[] = [];
  lines.forEach((line, index) => {
    if (index > 0) nodes.push(document.createElement('br'));
    if (line !== '') nodes.push(document.createTextNode(line));
  });
  const trailing = text.endsWith('\n') ? createTrailingBreak() : null;
  if (trailing) nodes.push(trailing);
  return { nodes, trailing };
}

/** Rebuilds the editor from a draft unless it already holds it (so the caret and tokens survive). */
export function renderDraftIntoEditor(editor: HTMLElement, draft: string): boolean {
  const text = normalizeDraftText(draft);
  if (serializeComposer(editor, '') === text) return false;
  editor.replaceChildren();
  for (const part of splitEmojiTokens(text)) {
    if (part.type === 'emoji') {
      editor.appendChild(createInlineEmoji(part.value));
      continue;
    }
    part.value.split('\n').forEach((line, index) => {
      if (index > 0) editor.appendChild(document.createElement('br'));
      if (line !== '') editor.appendChild(document.createTextNode(line));
    });
  }
  return true;
}

function setCaret(node: Node, offset: number): Range {
  const range = document.createRange();
  range.setStart(node, offset);
  range.collapse(true);
  const selection = window.getSelection();
  selection?.removeAllRanges();
  selection?.addRange(range);
  return range;
}

/** Puts the caret at a serialised offset, preferring a text node at a position between children. */
export function placeCaretAtOffset(editor: HTMLElement, n: number): void {
  const { node, offset } = locateComposerOffset(editor, n);
  if (node !== editor) {
    setCaret(node, offset);
    return;
  }
  const at = editor.childNodes[offset];
  if (at && at.nodeType === Node.TEXT_NODE) {
    setCaret(at, 0);
    return;
  }
  const before = editor.childNodes[offset - 1];
  if (before && before.nodeType === Node.TEXT_NODE) {
    setCaret(before, before.textContent?.length ?? 0);
    return;
  }
  const anchor = document.createTextNode('');
  editor.insertBefore(anchor, at ?? null);
  setCaret(anchor, 0);
}

/** Deletes the serialised range [start, end) and leaves the caret at its start. */
export function deleteComposerRange(editor: HTMLElement, start: number, end: number): void {
  const from = locateComposerOffset(editor, start);
  const to = locateComposerOffset(editor, end);
  const range = document.createRange();
  range.setStart(from.node, from.offset);
  range.setEnd(to.node, to.offset);
  range.deleteContents();
  placeCaretAtOffset(editor, start);
}

/** Replaces the current range (inside the editor) with nodes; the caret goes where `caretAfter` says. */
export function insertNodesAtRange(range: Range, nodes: Node[], caret: { node: Node; offset: number } | 'after-last'): Range | null {
  range.deleteContents();
  const fragment = document.createDocumentFragment();
  nodes.forEach((node) => fragment.appendChild(node));
  const last = nodes[nodes.length - 1];
  range.insertNode(fragment);
  if (caret !== 'after-last') return setCaret(caret.node, caret.offset);
  if (!last) return null;
  const after = document.createRange();
  after.setStartAfter(last);
  after.collapse(true);
  const selection = window.getSelection();
  selection?.removeAllRanges();
  selection?.addRange(after);
  return after;
}

export function textInsertion(text: string): { nodes: Node[]; caret: { node: Node; offset: number } | 'after-last' } {
  const normalized = normalizeDraftText(text);
  if (!normalized.includes('\n')) {
    const node = document.createTextNode(normalized);
    return { nodes: [node], caret: { node, offset: normalized.length } };
  }
  const { nodes, trailing } = textNodes(normalized);
  if (!trailing) return { nodes, caret: 'after-last' };
  const anchor = document.createTextNode('');
  const index = nodes.indexOf(trailing);
  nodes.splice(index, 0, anchor);
  return { nodes, caret: { node: anchor, offset: 0 } };
}

export function emojiInsertion(name: string): { nodes: Node[]; caret: { node: Node; offset: number } } {
  const anchor = document.createTextNode('');
  return { nodes: [createInlineEmoji(name), anchor], caret: { node: anchor, offset: 0 } };
}

export function mentionInsertion(input: MentionTokenInput): { nodes: Node[]; caret: { node: Node; offset: number } } {
  const space = document.createTextNode(' ');
  return { nodes: [createMentionToken(input), space], caret: { node: space, offset: 1 } };
}
