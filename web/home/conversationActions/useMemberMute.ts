import { groupIdOfConversation, isPrivilegedRole, type ChatMessage, type ImService } from '../../chat-service';
import { muteDurationText } from '../../contacts/groupMembers/muteDuration';
import { trimmedThrownTextOr } from '../../shell/errorText';
import { StorageKeys } from '../../shell/storage/storageKeys';
import type { HomeContext } from '../state/homeContext';
import type { HomeDerived, HomeState } from '../state/homeState';
import type { MessageCacheApi } from '../messages/useMessageCache';
import type { ActionWarn } from './openConversation';

export function describeMuteDuration(seconds: number): string {
  return muteDurationText(Number.isFinite(seconds) && seconds > 0 ? Math.floor(seconds) : 0);
}

function textOf(value: unknown): string {
  return typeof value === 'string' ? value.trim() : typeof value === 'number' ? String(value) : '';
}

/** How the member-mute dialog names the sender of the chosen message. */
export function memberMuteTargetName(message: ChatMessage): string {
  return message.nameCard.trim() || message.nick.trim() || resolveMessageSenderId(message);
}

function recordKeys(value: unknown): string[] {
  return value !== null && typeof value === 'object' ? Object.keys(value) : [];
}

/** The sender of a message, read from its own fields and then from the SDK and raw records behind it. */
export function resolveMessageSenderId(message: ChatMessage): string {
  const direct = textOf(message.from) || textOf(message.userID);
  if (direct !== '') return direct;
  for (const source of [message.sdkMessage, message.rawMessage]) {
    if (typeof source !== 'object' || source === null) continue;
    const record = source as Record<string, unknown>;
    for (const key of ['sender', 'from', 'fromAccount', 'userID', 'userId']) {
      const found = textOf(record[key]);
      if (found !== '') return found;
    }
  }
  return '';
}

export interface MemberMuteInputs {
  state: Pick<HomeState, 'muteSubmitting' | 'muteDialogOpen' | 'muteTargetMessage' | 'allowAdminActions'>;
  derived: Pick<HomeDerived, 'currentConversation'>;
  storage: Pick<HomeContext['storage'], 'get'>;
  im: Pick<ImService, 'getGroupMemberProfile' | 'muteGroupMember'>;
  cache: Pick<MessageCacheApi, 'refreshGroupRole'>;
  toast: Pick<HomeContext['toast'], 'error' | 'success' | 'warning'>;
  warn: ActionWarn;
}

/** The member-mute dialog: muting the sender of a chosen group message, for admins and not of admins. */
export function useMemberMute({ state, derived, storage, im, cache, toast, warn }: MemberMuteInputs) {
  function closeMemberMuteDialog(force = false): void {
    if (state.muteSubmitting && !force) return;
    state.muteDialogOpen = false;
    state.muteTargetMessage = null;
  }

  async function muteMessageSender(seconds: number): Promise<void> {
    const target = state.muteTargetMessage;
    const open = derived.currentConversation.value;
    if (!target || !open || open.kind !== 'group' || state.muteSubmitting) return;
    const member = resolveMessageSenderId(target);
    const groupId = (target.groupID ?? '').trim() || groupIdOfConversation(open);
    if (member === '' || groupId === '') {
      warn('[HomeView] resolve group mute target failed', {
        messageID: target.messageID,
        conversationId: open.id,
        from: target.from,
        userID: target.userID,
        groupID: target.groupID,
        // The page's warnings reach the program's log: the records' field names, never their content.
        rawMessageKeys: recordKeys(target.rawMessage),
        sdkMessageKeys: recordKeys(target.sdkMessage),
      });
      toast.warning('无法识别要禁言的群成员');
      return;
    }
    if (member === (storage.get(StorageKeys.imUserId) ?? '').trim()) {
      toast.warning('不能对自己禁言');
      return;
    }
    state.muteSubmitting = true;
    try {
      await cache.refreshGroupRole(open.id);
      if (!state.allowAdminActions) throw new Error('仅群主或管理员可执行此操作');
      const profile = await im.getGroupMemberProfile(groupId, member);
      if (profile && isPrivilegedRole(profile.role)) throw new Error('不能禁言群主或管理员');
      await im.muteGroupMember(groupId, member, seconds);
      closeMemberMuteDialog(true);
      toast.success(`已禁言 ${describeMuteDuration(seconds)}`);
    } catch (error) {
      toast.error(trimmedThrownTextOr(error, '禁言失败'));
    } finally {
      state.muteSubmitting = false;
    }
  }

  return { closeMemberMuteDialog, muteMessageSender };
}
