import type { Ref } from 'vue';
import { emojiInsertion, insertNodesAtRange, mentionInsertion, normalizeDraftText, textInsertion, type MentionTokenInput } from './composerDom';
import type { MentionAnchor } from './useMentionPicker';

export interface ComposerEditingInputs {
  editorEl: Readonly<Ref<HTMLElement | null>>;
  /** The draft written back to the parent: `changed` soon, `changedNow` at once. */
  draft: { changed(): void; changedNow(): void };
  mention: { evaluate(): void; close(): void };
  inputLocked: Readonly<Ref<boolean>>;
  saveRange: () => void;
  ensureCaretInEditor: () => Range | null;
  focusEditor: (placeCaretAtEnd: boolean) => void;
}

/** What goes into the editor (typed and pasted text, emoji, mention tokens), each change written back as the new draft. */
export function useComposerEditing({ editorEl, draft, mention, inputLocked, saveRange, ensureCaretInEditor, focusEditor }: ComposerEditingInputs) {
  function editorChanged(): void {
    draft.changed();
    mention.evaluate();
    saveRange();
  }

  function insertAtCaret(insertion: { nodes: Node[]; caret: { node: Node; offset: number } | 'after-last' }): void {
    const range = ensureCaretInEditor();
    if (!range) return;
    insertNodesAtRange(range, insertion.nodes, insertion.caret);
    saveRange();
  }

  function insertComposerText(text: string): void {
    insertAtCaret(textInsertion(text));
  }

  function insertInlineEmoji(name: string): void {
    insertAtCaret(emojiInsertion(name));
  }

  function insertMentionToken(input: MentionTokenInput): void {
    insertAtCaret(mentionInsertion(input));
  }

  function insertMention(input: MentionTokenInput, anchor: MentionAnchor | null): void {
    if (anchor) {
      const range = document.createRange();
      range.setStart(anchor.textNode, Math.min(anchor.startOffset, anchor.textNode.length));
      range.setEnd(anchor.textNode, Math.min(anchor.endOffset, anchor.textNode.length));
      const insertion = mentionInsertion(input);
      insertNodesAtRange(range, insertion.nodes, insertion.caret);
      saveRange();
    } else {
      insertMentionToken(input);
    }
    draft.changedNow();
    editorEl.value?.focus();
  }

  /** A member mentioned from the message list: the token goes at the end of the text. */
  function mentionMember(userId: string, label: string): void {
    if (userId.trim() === '' || label.trim() === '' || inputLocked.value) return;
    focusEditor(true);
    mention.close();
    insertMentionToken({ label, userId, all: false });
    draft.changedNow();
  }

  function onInput(): void {
    if (!inputLocked.value) editorChanged();
  }

  function onPaste(event: ClipboardEvent): void {
    event.preventDefault();
    if (inputLocked.value) return;
    const text = normalizeDraftText(event.clipboardData?.getData('text/plain') ?? '');
    if (text === '') return;
    insertComposerText(text);
    draft.changedNow();
    mention.evaluate();
  }

  return { editorChanged, insertComposerText, insertInlineEmoji, insertMention, mentionMember, onInput, onPaste };
}
