import type { Ref } from 'vue';

export interface ComposerCaretInputs {
  editorEl: Readonly<Ref<HTMLElement | null>>;
  editorFocused: Ref<boolean>;
  inputLocked: Readonly<Ref<boolean>>;
  typing: { stop(): void };
}

/**
 * The caret in the editor: kept across clicks elsewhere so that insertions land where it was,
 * scrolled into view, and the editor's focus and blur.
 */
export function useComposerCaret({ editorEl, editorFocused, inputLocked, typing }: ComposerCaretInputs) {
  let savedRange: Range | null = null;
  let scrollFrame = 0;

  function selectionInEditor(): Range | null {
    const editor = editorEl.value;
    const selection = window.getSelection();
    if (!editor || !selection || selection.rangeCount === 0) return null;
    const range = selection.getRangeAt(0);
    return editor.contains(range.startContainer) && editor.contains(range.endContainer) ? range : null;
  }

  function scrollCaretIntoView(): void {
    const editor = editorEl.value;
    const range = selectionInEditor();
    if (!editor || !range) return;
    let rect = range.getBoundingClientRect();
    if (rect.width === 0 && rect.height === 0) {
      const rects = range.getClientRects();
      rect = rects[rects.length - 1] ?? rect;
      if (rect.width === 0 && rect.height === 0) return;
    }
    const box = editor.getBoundingClientRect();
    if (rect.top < box.top + 12) editor.scrollTop -= box.top + 12 - rect.top;
    else if (rect.bottom > box.bottom - 12) editor.scrollTop += rect.bottom - (box.bottom - 12);
    if (rect.left < box.left + 18) editor.scrollLeft -= box.left + 18 - rect.left;
    else if (rect.right > box.right - 18) editor.scrollLeft += rect.right - (box.right - 18);
  }

  function scheduleCaretScroll(): void {
    // One scroll a frame, with the caret as it stands then, however many keys and selection changes came before it.
    if (scrollFrame) return;
    scrollFrame = requestAnimationFrame(() => {
      scrollFrame = 0;
      scrollCaretIntoView();
    });
  }

  function saveRange(): void {
    const range = selectionInEditor();
    if (!range) return;
    savedRange = range.cloneRange();
    scheduleCaretScroll();
  }

  function focusEditor(placeCaretAtEnd: boolean): void {
    const editor = editorEl.value;
    if (!editor) return;
    editor.focus();
    if (!placeCaretAtEnd) return;
    const range = document.createRange();
    range.selectNodeContents(editor);
    range.collapse(false);
    const selection = window.getSelection();
    selection?.removeAllRanges();
    selection?.addRange(range);
    scheduleCaretScroll();
  }

  function ensureCaretInEditor(): Range | null {
    const current = selectionInEditor();
    if (current) return current;
    const editor = editorEl.value;
    if (savedRange && editor && editor.contains(savedRange.startContainer)) {
      editor.focus();
      const selection = window.getSelection();
      selection?.removeAllRanges();
      selection?.addRange(savedRange);
      return selectionInEditor();
    }
    savedRange = null;
    focusEditor(true);
    return selectionInEditor();
  }

  function onFocus(): void {
    if (inputLocked.value) {
      editorEl.value?.blur();
      return;
    }
    editorFocused.value = true;
    saveRange();
  }

  function onBlur(): void {
    if (scrollFrame) cancelAnimationFrame(scrollFrame);
    scrollFrame = 0;
    saveRange();
    editorFocused.value = false;
    typing.stop();
  }

  function dispose(): void {
    if (scrollFrame) cancelAnimationFrame(scrollFrame);
  }

  return { selectionInEditor, scrollCaretIntoView, saveRange, focusEditor, ensureCaretInEditor, onFocus, onBlur, dispose };
}
