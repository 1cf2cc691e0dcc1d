import { nextTick, onMounted, watch, type Ref } from 'vue';
import { isBlockingOverlayOpen } from '../../shell/child-windows/blockingOverlay';
import { renderDraftIntoEditor } from './composerDom';

export interface EditorSyncInputs {
  props: Readonly<{ conversation: { id: string } | null; draft: string; sendDisabled?: boolean; editMessage?: { messageID: string } | null }>;
  emit: (event: 'return-latest') => void;
  editorEl: Readonly<Ref<HTMLElement | null>>;
  editorFocused: Readonly<Ref<boolean>>;
  emojiPanelOpen: Ref<boolean>;
  voiceMode: Readonly<Ref<boolean>>;
  mention: { resetForConversation(): void; close(): void };
  typing: { stop(): void; onDraftChange(previous: string, next: string): void };
  draft: { pending(): boolean; flush(): string; drop(): void; adopt(text: string): void; isOwnEcho(text: string): boolean };
  height: { restore(): void };
  scrollCaretIntoView: () => void;
  focusEditor: (placeCaretAtEnd: boolean) => void;
}

/**
 * The editor following what its parent tells it: another conversation's draft, a draft written back,
 * a message taken up for editing, the end of voice mode, and the input locking.
 */
export function useEditorSync(inputs: EditorSyncInputs) {
  const { props, emit, editorEl, editorFocused, emojiPanelOpen, voiceMode, mention, typing, draft, height, scrollCaretIntoView, focusEditor } = inputs;

  function resetForConversation(): void {
    emojiPanelOpen.value = false;
    mention.resetForConversation();
    typing.stop();
    draft.drop();
    if (editorEl.value) renderDraftIntoEditor(editorEl.value, props.draft);
    draft.adopt(props.draft);
    void nextTick(() => requestAnimationFrame(() => height.restore()));
  }

  /**
   * A conversation just opened (from its row, a friend card, the pop-up or a search): the keys
   * typed next go into its editor, unless they already go into another field or a layer is over it.
   */
  async function focusOpenedConversation(): Promise<void> {
    await nextTick();
    if (!props.conversation || props.sendDisabled || voiceMode.value || isBlockingOverlayOpen()) return;
    const active = document.activeElement as HTMLElement | null;
    const typingElsewhere = active !== null && active !== editorEl.value && (active.tagName === 'INPUT' || active.tagName === 'TEXTAREA' || active.isContentEditable);
    if (!typingElsewhere) focusEditor(true);
  }

  watch(
    () => props.conversation?.id ?? '',
    (id) => {
      resetForConversation();
      if (id !== '') void focusOpenedConversation();
    },
  );
  onMounted(() => void focusOpenedConversation());

  function followParentDraft(next: string, previous: string): void {
    // The editor already holds what it wrote back, and told the typing signal at each key.
    if (draft.isOwnEcho(next)) return;
    // Keys typed since the last write-back are newer than what the parent decided from: they stay, and go back to it.
    if (draft.pending()) {
      draft.flush();
      return;
    }
    if (editorEl.value) renderDraftIntoEditor(editorEl.value, next);
    draft.adopt(next);
    typing.onDraftChange(previous, next);
    if (editorFocused.value) requestAnimationFrame(() => requestAnimationFrame(scrollCaretIntoView));
  }

  watch(
    () => props.draft,
    async (next, previous) => {
      await nextTick();
      followParentDraft(next, previous ?? '');
    },
  );

  watch(
    () => props.editMessage?.messageID ?? '',
    async (id) => {
      if (id === '') return;
      await nextTick();
      emit('return-latest');
      focusEditor(true);
    },
  );

  watch(voiceMode, async (on) => {
    if (on || props.sendDisabled || !props.conversation) return;
    await nextTick();
    focusEditor(true);
  });

  watch(
    () => props.sendDisabled || voiceMode.value,
    (locked) => {
      if (!locked) return;
      emojiPanelOpen.value = false;
      mention.close();
      typing.stop();
      editorEl.value?.blur();
    },
  );

  return {
    /**
     * After a send whose text was written back in the same step: a parent that took it and at once
     * put back the draft it held before changes no prop, so no watcher tells the editor.
     */
    followDraftAfterSend(before: string, sent: string): void {
      void nextTick(() => {
        if (props.draft === before && before !== sent) followParentDraft(before, sent);
      });
    },
  };
}
