import { normalizeDraftText } from './composerDom';

export const TYPING_REPEAT_MS = 3000;
export const TYPING_IDLE_MS = 5000;

export interface TypingStatusChange {
  conversationId: string;
  userId: string;
  isTyping: boolean;
}

export interface TypingContext {
  /** The open one-to-one conversation and its peer; null for groups and without a conversation. */
  peer: () => { conversationId: string; userId: string } | null;
  editorFocused: () => boolean;
  now: () => number;
  emit: (change: TypingStatusChange) => void;
}

/** The one-to-one typing signal: at most once every 3 s while typing, and its end 5 s after the last change. */
export function createTypingSignal(context: TypingContext) {
  let typing = false;
  let conversationId = '';
  let userId = '';
  let lastTypingAt = 0;
  let idle: ReturnType<typeof setTimeout> | null = null;
  let idleAt = 0;

  function clearIdle(): void {
    if (idle !== null) clearTimeout(idle);
    idle = null;
  }

  // One timer for a run of keys: each key moves the end on, and the timer, when it fires, waits out the rest.
  function restartIdle(): void {
    idleAt = context.now() + TYPING_IDLE_MS;
    if (idle === null) idle = setTimeout(onIdle, TYPING_IDLE_MS);
  }

  function onIdle(): void {
    idle = null;
    const rest = idleAt - context.now();
    if (rest > 0) idle = setTimeout(onIdle, rest);
    else stop();
  }

  function stop(): void {
    clearIdle();
    if (typing && conversationId !== '' && userId !== '') context.emit({ conversationId, userId, isTyping: false });
    typing = false;
    conversationId = '';
    userId = '';
    lastTypingAt = 0;
  }

  function markTyping(): void {
    const peer = context.peer();
    const id = peer?.conversationId.trim() ?? '';
    const user = peer?.userId.trim() ?? '';
    if (id === '' || user === '') return;
    const now = context.now();
    if (!typing || now - lastTypingAt >= TYPING_REPEAT_MS) {
      context.emit({ conversationId: id, userId: user, isTyping: true });
      lastTypingAt = now;
    }
    typing = true;
    conversationId = id;
    userId = user;
  }

  function onDraftChange(previous: string, next: string): void {
    if (normalizeDraftText(previous) === normalizeDraftText(next)) return;
    onEdit(normalizeDraftText(next).trim() === '');
  }

  /** A change the user made in the editor, which is now blank or not. */
  function onEdit(blank: boolean): void {
    if (context.peer() === null) {
      stop();
      return;
    }
    if (!context.editorFocused()) {
      if (blank) stop();
      return;
    }
    if (blank) {
      stop();
      return;
    }
    markTyping();
    restartIdle();
  }

  return { onDraftChange, onEdit, stop, dispose: clearIdle };
}
