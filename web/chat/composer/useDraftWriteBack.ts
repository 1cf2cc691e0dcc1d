import { ref } from 'vue';
import { normalizeDraftText } from './composerDom';

/** How long the editor waits after the last change before the parent is given the new draft. */
export const DRAFT_WRITE_BACK_DELAY_MS = 200;

export interface DraftWriteBackInputs {
  /** The editor's content as a draft (the serialisation). */
  read: () => string;
  /** Whether the editor holds anything but blanks, without serialising it. */
  holdsText: () => boolean;
  /** The draft the parent holds now. */
  parentDraft: () => string;
  conversationId: () => string;
  write: (text: string) => void;
  /** A change the user made; `blank` tells whether the editor is now blank. */
  onEdit: (blank: boolean) => void;
}

export const isBlankDraft = (text: string) => normalizeDraftText(text).trim() === '';

/**
 * The editor's text written back to the parent. Giving the parent a new draft renders the whole
 * workspace, so a key only notes the change (and whether the editor is blank, for the placeholder
 * and the send button); the parent gets the text once the typing pauses, and at once before
 * anything else may read or replace it: a send, a press outside the editor, the editor losing the
 * keyboard, the composer going away. Keys typed in a conversation are never written into another.
 */
export function useDraftWriteBack(inputs: DraftWriteBackInputs) {
  const hasText = ref(!isBlankDraft(inputs.parentDraft()));
  let timer: ReturnType<typeof setTimeout> | null = null;
  // The conversation of the changes not yet written back; null while there are none.
  let typedIn: string | null = null;
  let lastWritten: string | null = null;

  function cancelTimer(): void {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  }

  /** A change the user made in the editor. */
  function changed(): void {
    const holds = inputs.holdsText();
    hasText.value = holds;
    inputs.onEdit(!holds);
    typedIn = inputs.conversationId();
    cancelTimer();
    timer = setTimeout(flush, DRAFT_WRITE_BACK_DELAY_MS);
  }

  /** Writes the editor's text back unless the parent already holds it; answers the text. */
  function flush(): string {
    cancelTimer();
    const stale = typedIn !== null && typedIn !== inputs.conversationId();
    typedIn = null;
    const text = inputs.read();
    if (!stale && text !== inputs.parentDraft()) {
      lastWritten = text;
      inputs.write(text);
    }
    return text;
  }

  /** A change whose draft the parent needs at once (an insertion, a deletion, a line break). */
  function changedNow(): void {
    changed();
    flush();
  }

  /** Forgets the changes not yet written back (another conversation opened). */
  function drop(): void {
    cancelTimer();
    typedIn = null;
  }

  /** The parent's draft, now shown in the editor. */
  function adopt(text: string): void {
    hasText.value = !isBlankDraft(text);
    lastWritten = null;
  }

  return {
    hasText,
    changed,
    changedNow,
    flush,
    drop,
    adopt,
    pending: () => typedIn !== null,
    /** Whether a new draft prop is the text this editor just wrote back. */
    isOwnEcho: (text: string) => text === lastWritten,
    dispose: cancelTimer,
  };
}
