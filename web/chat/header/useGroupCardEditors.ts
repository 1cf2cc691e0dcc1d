import { reactive, ref, watch, type Ref } from 'vue';
import type { ImService } from '../../chat-service';
import type { GroupProfileSyncInput } from '../../contacts/services/groupRegistryApi';
import { errorMessageOr } from '../../shell/errorText';
import { toast } from '../../shell/widgets/toast';
import { useDialogFocus } from '../../shell/widgets/useDialogFocus';

export type GroupCardEditService = Pick<ImService, 'updateGroupProfile' | 'setGroupMemberNameCard' | 'notifyGroupProfileUpdated' | 'getLoginUserId'>;

export interface GroupNameRegistry {
  syncProfile(input: GroupProfileSyncInput): Promise<void>;
}

/** What the editors read of the group card and tell the view. */
export interface GroupCardEditSource {
  groupId: Readonly<Ref<string>>;
  shownName: Ref<string>;
  shownNameCard: Ref<string>;
  /** The name the card shows, which falls back on the conversation's title. */
  name: Readonly<Ref<string>>;
  /** A change was saved in the chat service. */
  onSaved: () => void;
}

interface InlineEditRule {
  /** The value the card shows; a saved value becomes it. */
  shown: Ref<string>;
  /** What the field starts with. */
  startValue: () => string;
  input: Ref<HTMLInputElement | null>;
  /** The open group, which the edit is saved to. */
  groupId: Readonly<Ref<string>>;
  /** Whether the edit may be saved at all, beyond a group being open. */
  ready: () => boolean;
  /** A warning that keeps the field open, or null for a value that may be saved. */
  refusal: (value: string) => string | null;
  unchanged: (value: string) => boolean;
  write: (value: string, groupId: string) => Promise<void>;
  saved: (value: string, groupId: string) => void;
  failedText: string;
}

/** One field of the card that is edited in place: started, committed with its button or Enter, cancelled. */
function useInlineEdit(rule: InlineEditRule) {
  const editing = ref(false);
  const draft = ref('');
  const saving = ref(false);
  // The field takes the keys, its text selected, while the edit runs; what had them before gets them back after.
  useDialogFocus(() => editing.value, rule.input, 'select');

  async function commit(): Promise<void> {
    const groupId = rule.groupId.value;
    if (saving.value || groupId === '' || !rule.ready()) return;
    const value = draft.value.trim();
    const refusal = rule.refusal(value);
    if (refusal !== null) {
      toast.warning(refusal);
      return;
    }
    if (rule.unchanged(value)) {
      editing.value = false;
      return;
    }
    saving.value = true;
    try {
      await rule.write(value, groupId);
      // A save that ends after another group opened belongs to the last group's card, not to this one.
      if (rule.groupId.value === groupId) {
        rule.shown.value = value;
        editing.value = false;
      }
      rule.saved(value, groupId);
    } catch (error) {
      toast.error(errorMessageOr(error, rule.failedText));
    } finally {
      saving.value = false;
    }
  }

  /** The edit button: starts editing with the field focused and selected, or commits a running edit. */
  async function toggle(): Promise<void> {
    if (editing.value) {
      await commit();
      return;
    }
    draft.value = rule.startValue();
    editing.value = true;
  }

  /** Ends an edit that is not being saved, the draft back to what the card shows; true when one ended. */
  function cancel(): boolean {
    if (!editing.value || saving.value) return false;
    editing.value = false;
    draft.value = rule.shown.value;
    return true;
  }

  function reset(): void {
    editing.value = false;
    draft.value = rule.shown.value;
  }

  return reactive({ editing, draft, saving, commit, toggle, cancel, reset });
}

/** The card's two fields edited in place: the group's name and the user's own nickname in the group. */
export function useGroupCardEditors(
  source: GroupCardEditSource,
  inputs: { name: Ref<HTMLInputElement | null>; nameCard: Ref<HTMLInputElement | null> },
  service: GroupCardEditService,
  registry: GroupNameRegistry,
) {
  const { groupId } = source;

  function announce(id: string): void {
    service.notifyGroupProfileUpdated(id);
    source.onSaved();
  }

  const name = useInlineEdit({
    shown: source.shownName,
    startValue: () => source.name.value,
    input: inputs.name,
    groupId,
    ready: () => true,
    refusal: (value) => (value === '' ? '群名称不能为空' : null),
    unchanged: (value) => value === source.name.value,
    write: async (value, id) => {
      await service.updateGroupProfile({ groupID: id, name: value });
      await registry.syncProfile({ imGroupId: id, groupName: value }).catch((error: unknown) => console.warn('[ChatSessionHeader] sync group name failed', error));
    },
    saved: (_value, id) => {
      announce(id);
      toast.success('群名称已更新');
    },
    failedText: '群名称保存失败',
  });

  const nameCard = useInlineEdit({
    shown: source.shownNameCard,
    startValue: () => source.shownNameCard.value,
    input: inputs.nameCard,
    groupId,
    ready: () => service.getLoginUserId() !== '',
    refusal: () => null,
    unchanged: (value) => value === source.shownNameCard.value,
    write: (value, id) => service.setGroupMemberNameCard(id, service.getLoginUserId(), value),
    saved: (value, id) => {
      announce(id);
      toast.success(value === '' ? '已清空群昵称' : '群昵称已更新');
    },
    failedText: '群昵称保存失败',
  });

  /** Escape: a running name edit first, then a running nickname edit; false when neither was running. */
  function cancelOne(): boolean {
    return name.cancel() || nameCard.cancel();
  }

  /** The menu closes: edits not being saved end. */
  function cancelAll(): void {
    name.cancel();
    nameCard.cancel();
  }

  // Another group starts with neither field open.
  watch(groupId, () => {
    name.reset();
    nameCard.reset();
  });

  return { name, nameCard, cancelOne, cancelAll };
}
