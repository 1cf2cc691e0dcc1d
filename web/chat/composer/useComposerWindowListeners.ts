import type { Ref } from 'vue';
import type { VoiceComposerState } from './ComposerVoicePanel.vue';

export interface ComposerWindowListenerInputs {
  props: Readonly<{ sendDisabled?: boolean; voiceComposerState?: VoiceComposerState }>;
  emit: (event: 'voice-record-toggle') => void;
  editorEl: Readonly<Ref<HTMLElement | null>>;
  emojiPopoverEl: Readonly<Ref<HTMLElement | null>>;
  emojiButtonEl: Readonly<Ref<HTMLElement | null>>;
  mentionAreaEl: Readonly<Ref<HTMLElement | null>>;
  emojiPanelOpen: Ref<boolean>;
  mention: { open: Readonly<Ref<boolean>>; close(): void };
  voiceMode: Readonly<Ref<boolean>>;
  typing: { stop(): void };
  selectionInEditor: () => Range | null;
  saveRange: () => void;
  /** Gives the parent the draft's last keys, before a press elsewhere acts on it. */
  flushDraft: () => void;
}

/**
 * What the composer hears from outside the editor: a press elsewhere writes the draft back and closes its popovers, Escape
 * closes the emoji one, Space toggles voice recording, the window leaving ends the typing signal,
 * and a selection moved into the editor is kept.
 */
export function useComposerWindowListeners(inputs: ComposerWindowListenerInputs) {
  const { props, emit, editorEl, emojiPopoverEl, emojiButtonEl, mentionAreaEl, emojiPanelOpen, mention, voiceMode, typing, selectionInEditor, saveRange, flushDraft } = inputs;

  function onWindowPointerDown(event: PointerEvent): void {
    const target = event.target as Node | null;
    if (!target) return;
    if (emojiPanelOpen.value && !emojiPopoverEl.value?.contains(target) && !emojiButtonEl.value?.contains(target)) emojiPanelOpen.value = false;
    if (mention.open.value && !mentionAreaEl.value?.contains(target) && !editorEl.value?.contains(target)) mention.close();
  }

  // Ahead of the pressed element's own handlers, which may read or replace the draft.
  function onWindowPointerDownFirst(event: PointerEvent): void {
    const target = event.target as Node | null;
    if (!target || !editorEl.value?.contains(target)) flushDraft();
  }

  function onWindowKeydown(event: KeyboardEvent): void {
    // Escape from inside the popover (after a click on a tab, say) closes it too; the editor's own handler came first.
    if (event.key === 'Escape' && emojiPanelOpen.value && !event.defaultPrevented && !event.isComposing) {
      event.preventDefault();
      emojiPanelOpen.value = false;
      return;
    }
    if (!voiceMode.value || props.sendDisabled || props.voiceComposerState === 'voiceReady') return;
    const space = event.key === ' ' || event.key === 'Spacebar' || event.code === 'Space';
    if (!space || event.repeat || event.metaKey || event.ctrlKey || event.altKey) return;
    const target = event.target as HTMLElement | null;
    if (target && (target.closest('input, textarea, select') || target.isContentEditable)) return;
    event.preventDefault();
    emit('voice-record-toggle');
  }

  function onSelectionChange(): void {
    if (selectionInEditor()) saveRange();
  }

  const stopTyping = () => typing.stop();

  function listen(): void {
    window.addEventListener('pointerdown', onWindowPointerDownFirst, true);
    window.addEventListener('pointerdown', onWindowPointerDown);
    window.addEventListener('blur', stopTyping);
    document.addEventListener('visibilitychange', stopTyping);
    window.addEventListener('keydown', onWindowKeydown);
    document.addEventListener('selectionchange', onSelectionChange);
  }

  function stopListening(): void {
    window.removeEventListener('pointerdown', onWindowPointerDownFirst, true);
    window.removeEventListener('pointerdown', onWindowPointerDown);
    window.removeEventListener('blur', stopTyping);
    document.removeEventListener('visibilitychange', stopTyping);
    window.removeEventListener('keydown', onWindowKeydown);
    document.removeEventListener('selectionchange', onSelectionChange);
  }

  return { listen, stopListening };
}
