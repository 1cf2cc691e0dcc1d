import { computed, watch } from 'vue';
import type { ChatMessage, FriendApplication, GroupApplication } from '../../chat-service';
import type { AttentionItem } from '../../calls/attention/attentionItems';
import type { IncomingCallAttention } from '../../calls/attention/attentionItems';
import type { HomeContext } from '../state/homeContext';
import { friendApplicationKey, groupApplicationKey } from '../contactPanes/useContactLists';
import { attentionWordsOf, isTypingSignal, type ReceivedAttention } from '../messages/useMessageEvents';

const FALLBACK_BODY = '你收到一条新消息';

/** A one-to-one call invitation that still rings: shown as a "calling" entry. */
function isCallInvitation(message: ChatMessage): boolean {
  const info = message.callingInfo;
  return info !== null && !info.isGroupCall && info.actionType === 1 && info.cmd !== 'hangup';
}

/**
 * What received messages, new applications and a ringing call mean for the user's attention:
 * the entries handed to the attention centre, and whether the in-window tone is due instead.
 */
export function useReceivedAttention(ctx: HomeContext) {
  const { state, neighbours } = ctx;

  /** The conversation is open in the chats tab and the main window is in front of the user. */
  function isOpenAndWatched(conversationId: string): boolean {
    return state.activeTab === 'chats' && state.currentConversationId.trim() === conversationId && !neighbours.attention.canUseSystemAttention;
  }

  /**
   * The name and picture the page already knows for a conversation that has no row yet (a
   * friend's first message): the friend's remark or nickname, or the sender's nickname the
   * message carries; the group's name. Its id is only the last resort.
   */
  function knownPeer(message: ChatMessage, isGroup: boolean): { name: string; avatar: string } {
    if (isGroup) {
      const group = state.groupRows.find((row) => row.groupId === message.groupID);
      return { name: group?.name.trim() ?? '', avatar: group?.avatar ?? '' };
    }
    const userId = message.userID || message.from;
    const friend = state.friendRows.find((row) => row.userId === userId);
    return { name: (friend?.remark || friend?.nick || message.nick).trim(), avatar: friend?.avatar || message.avatar };
  }

  /** Rows are read as they are before the list refresh that the batch schedules. */
  function buildReceivedAttention(messages: readonly ChatMessage[]): ReceivedAttention {
    if (neighbours.conversationMute.shouldSuppressTransientAttention()) return { items: [], playTone: false };
    const rows = new Map(state.conversationRows.map((row) => [row.id, row] as const));
    const items: AttentionItem[] = [];
    const seen = new Set<string>();
    let playTone = false;
    for (const message of messages) {
      const id = message.conversationID.trim();
      if (id === '' || message.isSelf || isTypingSignal(message) || isOpenAndWatched(id)) continue;
      const row = rows.get(id);
      if (row?.muted) continue;
      playTone = true;
      if (seen.has(id)) continue;
      seen.add(id);
      const isGroup = id.startsWith('GROUP');
      const known = knownPeer(message, isGroup);
      const fallbackTitle = known.name || (isGroup ? message.groupID || '群聊消息' : message.userID || message.from || '新消息');
      // The message's own preview first: the row still shows the message before this one.
      const ownWords = attentionWordsOf(message);
      items.push({
        conversationId: id,
        title: row?.title || fallbackTitle,
        body: ownWords || row?.previewBody || row?.preview || FALLBACK_BODY,
        ...(ownWords && message.messageID.trim() !== '' ? { messageId: message.messageID.trim() } : {}),
        avatar: row?.avatar || known.avatar,
        unread: Math.max(1, Math.floor(row?.unread ?? 1)),
        timestamp: Date.now(),
        kind: isCallInvitation(message) ? 'calling' : 'message',
        targetType: 'conversation',
        targetValue: id,
      });
    }
    return { items, playTone };
  }

  function buildFriendApplicationAttention(applications: readonly FriendApplication[]): AttentionItem[] {
    return applications.map((application) => ({
      conversationId: `friend-application::${friendApplicationKey(application)}`,
      title: application.nick || application.userID || '新的好友申请',
      body: application.wording || '请求添加你为好友',
      avatar: application.avatar,
      unread: 1,
      timestamp: Date.now(),
      kind: 'friend-application',
      targetType: 'contact-panel',
      targetValue: 'new-friends',
    }));
  }

  function buildGroupApplicationAttention(applications: readonly GroupApplication[]): AttentionItem[] {
    return applications.map((application) => ({
      conversationId: `group-application::${groupApplicationKey(application)}`,
      title: application.fromUserNickName || application.fromUser || '新的群申请',
      body: `申请加入「${application.groupName || application.groupID || '群聊'}」`,
      avatar: application.fromUserFaceUrl,
      unread: 1,
      timestamp: Date.now(),
      kind: 'group-application',
      targetType: 'contact-panel',
      targetValue: 'group-applications',
    }));
  }

  /** Applications alert whatever the mute window says. */
  function deliverAttention(items: readonly AttentionItem[]): void {
    if (items.length === 0) return;
    if (neighbours.attention.canUseSystemAttention) neighbours.attention.notify([...items]);
    else neighbours.sound.play();
  }

  // ----- the ringing call -----

  const session = () => neighbours.calls.session;
  const isGroupCall = () => session().conversationType === 'group';

  function oneToOnePeerRow(peerUserId: string) {
    const open = ctx.derived.currentConversation.value;
    const openRow = open && open.kind === 'c2c' && open.userId === peerUserId ? open : null;
    const listed = state.conversationRows.find((row) => row.kind === 'c2c' && row.userId === peerUserId) ?? null;
    const friend = state.friendRows.find((row) => row.userId === peerUserId) ?? null;
    return { openRow, listed, friend };
  }

  const callPeerLabel = computed(() => {
    const current = session();
    if (isGroupCall()) return state.groupRows.find((row) => row.groupId === current.groupId)?.name || '群通话';
    const peer = current.peerUserId.trim();
    if (peer === '') return '';
    const { openRow, listed, friend } = oneToOnePeerRow(peer);
    return openRow?.title || listed?.title || friend?.remark || friend?.name || peer;
  });

  const callPeerAvatar = computed(() => {
    const current = session();
    if (isGroupCall()) return state.groupRows.find((row) => row.groupId === current.groupId)?.avatar ?? '';
    const peer = current.peerUserId.trim();
    if (peer === '') return '';
    const { openRow, listed, friend } = oneToOnePeerRow(peer);
    return openRow?.avatar || listed?.avatar || friend?.avatar || '';
  });

  const callConversationId = computed(() => {
    const current = session();
    const id = (isGroupCall() ? current.groupId : current.peerUserId).trim();
    if (id === '') return '';
    return isGroupCall() ? `GROUP${id}` : `C2C${id}`;
  });

  function buildIncomingCallAttention(): IncomingCallAttention | null {
    const current = session();
    if (!current.visible || current.phase !== 'incoming' || current.attentionId.trim() === '') return null;
    const video = current.callType === 'video';
    const call = isGroupCall() ? (video ? '群视频通话' : '群语音通话') : video ? '视频通话' : '语音通话';
    const attention: IncomingCallAttention = {
      attentionId: current.attentionId,
      title: callPeerLabel.value || '来电提醒',
      subtitle: `${call}邀请`,
      avatar: callPeerAvatar.value,
      callType: video ? 'video' : 'audio',
      conversationType: isGroupCall() ? 'group' : 'c2c',
    };
    if (current.peerUserId.trim() !== '') attention.peerUserId = current.peerUserId;
    if (current.groupId.trim() !== '') attention.groupId = current.groupId;
    return attention;
  }

  function refreshIncomingCallAttention(): void {
    neighbours.attention.syncIncomingCallAttention(buildIncomingCallAttention());
  }

  /** Runs at once and on every change of what the attention is built from. */
  function watchIncomingCall(): () => void {
    return watch(
      () => {
        const { visible, phase, attentionId, callType, conversationType, peerUserId, groupId } = session();
        return [visible, phase, attentionId, callType, conversationType, peerUserId, groupId, callPeerLabel.value, callPeerAvatar.value];
      },
      refreshIncomingCallAttention,
      { immediate: true },
    );
  }

  return {
    buildReceivedAttention,
    buildFriendApplicationAttention,
    buildGroupApplicationAttention,
    deliverAttention,
    callPeerLabel,
    callPeerAvatar,
    callConversationId,
    buildIncomingCallAttention,
    refreshIncomingCallAttention,
    watchIncomingCall,
  };
}

export type ReceivedAttentionApi = ReturnType<typeof useReceivedAttention>;
