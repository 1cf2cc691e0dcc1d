import { computed, onBeforeUnmount, onMounted, ref, watch, type Ref } from 'vue';
import type { GroupCard } from './useGroupCard';
import type { useGroupCardEditors } from './useGroupCardEditors';
import { menuSections, type ConversationAction, type HeaderConversation, type HeaderDialog } from './sessionHeaderRules';

export interface HeaderMenuInputs {
  conversation: () => HeaderConversation | null;
  isFriend: () => boolean;
  isBlocked: () => boolean;
  isGroup: Readonly<Ref<boolean>>;
  official: Readonly<Ref<boolean>>;
  groupId: Readonly<Ref<string>>;
  card: Pick<GroupCard, 'permissions' | 'canManage' | 'load'>;
  editors: Pick<ReturnType<typeof useGroupCardEditors>, 'cancelOne' | 'cancelAll'>;
  onAction: (payload: { action: ConversationAction; conversationId: string }) => void;
  onGroupProfileUpdated: () => void;
}

/** The "更多" menu with the group card, and the dialogs its items open. */
export function useHeaderMenu({ conversation, isFriend, isBlocked, isGroup, official, groupId, card, editors, onAction, onGroupProfileUpdated }: HeaderMenuInputs) {
  const { permissions, canManage } = card;
  const menuOpen = ref(false);
  const dialog = ref<HeaderDialog | null>(null);
  const menuEl = ref<HTMLElement | null>(null);
  const moreButton = ref<HTMLElement | null>(null);

  // The dialogs belong to the group they were opened for.
  watch(groupId, () => {
    dialog.value = null;
  });

  const sections = computed(() => {
    const open = conversation();
    return open
      ? menuSections({ conversation: open, official: official.value, isFriend: isFriend(), isBlocked: isBlocked(), permissions: permissions.value })
          .filter((section) => section.items.length > 0)
      : [];
  });

  function closeMenu(): void {
    menuOpen.value = false;
    editors.cancelAll();
  }

  function toggleMenu(): void {
    if (!conversation()) return;
    if (menuOpen.value) {
      closeMenu();
      return;
    }
    menuOpen.value = true;
    if (isGroup.value) void card.load();
  }

  function openAvatarDialog(): void {
    if (!canManage.value) return;
    closeMenu();
    dialog.value = { kind: 'avatar' };
  }

  function closeDialog(kind: HeaderDialog['kind']): void {
    if (dialog.value?.kind === kind) dialog.value = null;
  }

  function onDialogUpdated(): void {
    void card.load();
    onGroupProfileUpdated();
  }

  function emitAction(action: ConversationAction): void {
    const conversationId = conversation()?.id.trim() ?? '';
    if (conversationId !== '') onAction({ action, conversationId });
  }

  function chooseItem(action: ConversationAction): void {
    if (action === 'transfer-owner') {
      closeMenu();
      dialog.value = { kind: 'transfer' };
      return;
    }
    if (action === 'quit-group' || action === 'dismiss-group') {
      closeMenu();
      dialog.value = { kind: 'confirm', action };
      return;
    }
    emitAction(action);
    closeMenu();
  }

  function confirmDanger(action: 'quit-group' | 'dismiss-group'): void {
    dialog.value = null;
    emitAction(action);
  }

  function onPointerDown(event: PointerEvent): void {
    if (!menuOpen.value) return;
    const target = event.target as Node | null;
    if (target && (menuEl.value?.contains(target) || moreButton.value?.contains(target))) return;
    closeMenu();
  }

  /** Heard in the capture phase and marked handled, so the window's own Escape rule leaves the key to the menu. */
  function onKeydown(event: KeyboardEvent): void {
    if (event.key !== 'Escape' || !menuOpen.value || event.isComposing) return;
    event.preventDefault();
    if (!editors.cancelOne()) closeMenu();
  }

  onMounted(() => {
    window.addEventListener('pointerdown', onPointerDown, true);
    window.addEventListener('keydown', onKeydown, true);
  });

  onBeforeUnmount(() => {
    window.removeEventListener('pointerdown', onPointerDown, true);
    window.removeEventListener('keydown', onKeydown, true);
  });

  return { menuOpen, dialog, menuEl, moreButton, sections, toggleMenu, openAvatarDialog, closeDialog, onDialogUpdated, chooseItem, confirmDanger };
}
