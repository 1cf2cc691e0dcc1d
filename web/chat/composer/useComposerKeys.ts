import type { Ref } from 'vue';
import { collectMentions, deleteComposerRange, getComposerSelection, isPlainCharacterDeletion, resolveDeletionRange, serializeComposer } from './composerDom';
import { enterOutcome, type SendShortcut } from './sendKeys';

export interface SendMessagePayload {
  text: string;
  atUserList: string[];
  atAll: boolean;
}

export interface ComposerKeysInputs {
  editorEl: Readonly<Ref<HTMLElement | null>>;
  props: Readonly<{ conversation: { id: string } | null; draft: string; sendDisabled?: boolean; sendShortcut: SendShortcut }>;
  emit: (event: 'send-message', payload: SendMessagePayload) => void;
  /** The draft written back to the parent: `changedNow` at once; `flush` writes what is pending and answers the editor's text. */
  draft: { changedNow(): void; flush(): string };
  typing: { stop(): void };
  mention: { open: Readonly<Ref<boolean>>; close(): void; evaluate(): void; handleKey(event: KeyboardEvent): boolean };
  emojiPanelOpen: Ref<boolean>;
  inputLocked: Readonly<Ref<boolean>>;
  macLike: boolean;
  editorChanged: () => void;
  insertComposerText: (text: string) => void;
  saveRange: () => void;
  /** Told after a send with the parent's draft from before it and the text sent. */
  afterSend: (before: string, sent: string) => void;
}

/**
 * The editor's keys (Escape for the open popover, the mention list's own keys, whole-token deletion,
 * Enter to send or for a new line while no input method is composing) and the send itself.
 */
export function useComposerKeys(inputs: ComposerKeysInputs) {
  const { editorEl, props, emit, draft, typing, mention, emojiPanelOpen, inputLocked, macLike, editorChanged, insertComposerText, saveRange, afterSend } = inputs;
  let composing = false;

  function send(): void {
    // The parent may not hold the last keys yet; what the editor holds is written back and sent,
    // so no typed character is left out.
    const before = props.draft;
    const text = draft.flush();
    if (!props.conversation || props.sendDisabled || text.trim() === '') return;
    typing.stop();
    const { atUserList, atAll } = collectMentions(editorEl.value);
    emit('send-message', { text, atUserList, atAll });
    afterSend(before, text);
  }

  function handleDeletion(event: KeyboardEvent): boolean {
    const editor = editorEl.value;
    if (!editor) return false;
    const direction = event.key === 'Backspace' ? 'backward' : 'forward';
    if (isPlainCharacterDeletion(editor, direction)) return false;
    const selection = getComposerSelection(editor);
    if (!selection) return false;
    const text = serializeComposer(editor, props.draft);
    const range = resolveDeletionRange(text, selection, direction);
    if (!range) return false;
    event.preventDefault();
    deleteComposerRange(editor, range.start, range.end);
    draft.changedNow();
    saveRange();
    mention.evaluate();
    return true;
  }

  function onKeydown(event: KeyboardEvent): void {
    if (inputLocked.value) {
      event.preventDefault();
      return;
    }
    if (event.key === 'Escape') {
      if (emojiPanelOpen.value) {
        event.preventDefault();
        emojiPanelOpen.value = false;
        return;
      }
      if (mention.open.value) {
        event.preventDefault();
        mention.close();
        return;
      }
    }
    if (mention.open.value && mention.handleKey(event)) return;
    if ((event.key === 'Backspace' || event.key === 'Delete') && handleDeletion(event)) return;
    if (event.key !== 'Enter' || !props.conversation || event.isComposing || composing) return;
    const outcome = enterOutcome(props.sendShortcut, event, macLike);
    if (outcome === 'default') return;
    event.preventDefault();
    if (outcome === 'send') {
      send();
      return;
    }
    insertComposerText('\n');
    draft.changedNow();
  }

  function onCompositionStart(): void {
    if (!inputLocked.value) composing = true;
  }

  function onCompositionEnd(): void {
    composing = false;
    if (!inputLocked.value) editorChanged();
  }

  return { send, onKeydown, onCompositionStart, onCompositionEnd };
}
