import { ref, type Ref } from 'vue';
import type { StickerSelection } from '../stickers/emojiPanelTabs';

export interface EmojiPanelInputs {
  editorEl: Readonly<Ref<HTMLElement | null>>;
  props: Readonly<{ sendDisabled?: boolean }>;
  emit: (event: 'send-sticker', selection: StickerSelection) => void;
  draft: { changedNow(): void };
  typing: { stop(): void };
  insertInlineEmoji: (name: string) => void;
  saveRange: () => void;
}

/** The emoji and sticker popover: an emoji goes into the text at the caret, a sticker is sent at once. */
export function useEmojiPanel({ editorEl, props, emit, draft, typing, insertInlineEmoji, saveRange }: EmojiPanelInputs) {
  const emojiPanelOpen = ref(false);

  function toggleEmojiPanel(): void {
    if (props.sendDisabled) return;
    emojiPanelOpen.value = !emojiPanelOpen.value;
  }

  function onSelectDefault(name: string): void {
    if (props.sendDisabled) return;
    insertInlineEmoji(name);
    draft.changedNow();
    emojiPanelOpen.value = false;
    editorEl.value?.focus();
    saveRange();
  }

  function onSelectSticker(selection: StickerSelection): void {
    if (props.sendDisabled) return;
    typing.stop();
    emojiPanelOpen.value = false;
    emit('send-sticker', selection);
  }

  return { emojiPanelOpen, toggleEmojiPanel, onSelectDefault, onSelectSticker };
}
