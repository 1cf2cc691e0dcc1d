import { computed, ref, shallowRef, watch } from 'vue';
import { buildMentionOptions, dedupeMembers, detectMentionQuery, mentionEmptyText, type MentionMember, type MentionOption } from './mentionOptions';

export const MENTION_SEARCH_DEBOUNCE_MS = 180;

export interface MentionAnchor {
  textNode: Text;
  startOffset: number;
  endOffset: number;
}

export interface MentionSearchService {
  getGroupMemberList(groupID: string, count: number, cursor: number): Promise<{ list: MentionMember[] }>;
  searchCloudGroupMembers(groupID: string, keyword: string, count: number): Promise<{ list: MentionMember[]; unavailableReason?: string }>;
}

export interface MentionPickerContext {
  editor: () => HTMLElement | null;
  isGroup: () => boolean;
  groupId: () => string;
  sendDisabled: () => boolean;
  canMentionAll: () => boolean;
  ownId: () => string;
  service: MentionSearchService;
  /** Inserts the token at the caret, or in place of the anchor's range when given. */
  insertToken: (option: { label: string; userId: string; all: boolean }, anchor: MentionAnchor | null) => void;
}

/** The trigger at a collapsed caret inside a text node of the editor. */
export function detectMentionTrigger(editor: HTMLElement): (MentionAnchor & { query: string }) | null {
  const selection = window.getSelection();
  if (!selection || selection.rangeCount === 0 || !selection.isCollapsed) return null;
  const node = selection.focusNode;
  if (!node || node.nodeType !== Node.TEXT_NODE || !editor.contains(node)) return null;
  const caret = selection.focusOffset;
  const query = detectMentionQuery((node.textContent ?? '').slice(0, caret));
  if (query === null) return null;
  return { textNode: node as Text, startOffset: caret - (query.length + 1), endOffset: caret, query };
}

export function useMentionPicker(context: MentionPickerContext) {
  const open = ref(false);
  const query = ref('');
  const activeIndex = ref(0);
  const members = shallowRef<MentionMember[]>([]);
  const loading = ref(false);
  const searchNotice = ref('');
  let anchor: MentionAnchor | null = null;
  let searchToken = 0;
  let debounce: ReturnType<typeof setTimeout> | null = null;

  const options = computed<MentionOption[]>(() => buildMentionOptions(members.value, query.value, context.ownId(), context.canMentionAll()));
  const emptyText = computed(() => mentionEmptyText(searchNotice.value, query.value, context.canMentionAll()));

  watch(
    () => options.value.length,
    (count) => {
      if (count === 0 || activeIndex.value >= count) activeIndex.value = 0;
    },
  );

  function clearTimer(): void {
    if (debounce !== null) clearTimeout(debounce);
    debounce = null;
  }

  async function search(text: string): Promise<void> {
    const groupId = context.groupId();
    if (groupId === '') return;
    searchToken += 1;
    const token = searchToken;
    loading.value = true;
    searchNotice.value = '';
    try {
      if (text.trim() === '') {
        const page = await context.service.getGroupMemberList(groupId, 50, 0);
        if (token === searchToken) members.value = dedupeMembers(page.list);
      } else {
        const page = await context.service.searchCloudGroupMembers(groupId, text, 50);
        if (token === searchToken) {
          members.value = dedupeMembers(page.list);
          searchNotice.value = (page.unavailableReason ?? '').trim();
        }
      }
    } catch {
      // The previous members stay listed.
    } finally {
      if (token === searchToken) loading.value = false;
    }
  }

  function schedule(): void {
    clearTimer();
    if (!open.value) return;
    const text = query.value;
    if (text.trim() === '') {
      void search('');
      return;
    }
    debounce = setTimeout(() => {
      debounce = null;
      void search(text);
    }, MENTION_SEARCH_DEBOUNCE_MS);
  }

  function close(): void {
    clearTimer();
    searchToken += 1;
    loading.value = false;
    searchNotice.value = '';
    query.value = '';
    open.value = false;
    activeIndex.value = 0;
    anchor = null;
  }

  function evaluate(): void {
    const editor = context.editor();
    if (!context.isGroup() || context.sendDisabled() || !editor) {
      close();
      return;
    }
    const trigger = detectMentionTrigger(editor);
    if (!trigger) {
      close();
      return;
    }
    anchor = { textNode: trigger.textNode, startOffset: trigger.startOffset, endOffset: trigger.endOffset };
    query.value = trigger.query;
    activeIndex.value = 0;
    open.value = true;
    schedule();
  }

  function pick(option: MentionOption): void {
    if (context.sendDisabled()) return;
    const editor = context.editor();
    const stillThere = anchor !== null && editor !== null && editor.contains(anchor.textNode) ? anchor : null;
    context.insertToken({ label: option.label, userId: option.userId, all: option.all }, stillThere);
    close();
  }

  /** Handles a key while the panel is open; answers whether it was consumed. */
  function handleKey(event: KeyboardEvent): boolean {
    if (!open.value) return false;
    const count = options.value.length;
    switch (event.key) {
      case 'ArrowDown':
        event.preventDefault();
        activeIndex.value = count === 0 ? 0 : (activeIndex.value + 1) % count;
        return true;
      case 'ArrowUp':
        event.preventDefault();
        activeIndex.value = count === 0 ? 0 : (activeIndex.value - 1 + count) % count;
        return true;
      case 'Enter':
      case 'Tab':
        if (count === 0) return false;
        event.preventDefault();
        pick(options.value[Math.min(activeIndex.value, count - 1)]!);
        return true;
      case 'Escape':
        event.preventDefault();
        close();
        return true;
      default:
        return false;
    }
  }

  function resetForConversation(): void {
    close();
    members.value = [];
    searchNotice.value = '';
  }

  return { open, query, activeIndex, options, loading, emptyText, evaluate, close, pick, handleKey, resetForConversation, dispose: clearTimer };
}
