import { computed } from 'vue';
import type { ConversationAtInfo, ImService } from '../../chat-service';
import type { HomeController } from '../lifecycle/homeController';
import { useForwarding } from './useForwarding';
import { useMediaSending, type MediaPickerPort } from './useMediaSending';
import { useMessageActions, type MessageActionLinks } from './useMessageActions';
import { useMessageDeletion } from './useMessageDeletion';
import { useMessageRows } from '../messages/useMessageRows';
import { useSending } from './useSending';
import { useVoiceComposer, type VoiceComposerPorts } from '../voice/useVoiceComposer';

export type MessageAreasIm = Pick<
  ImService,
  | 'sendTextMessage'
  | 'sendStickerMessage'
  | 'modifyTextMessage'
  | 'sendImageMessage'
  | 'sendFileMessage'
  | 'sendVideoMessage'
  | 'sendLocationMessage'
  | 'sendAudioMessage'
  | 'findMessage'
  | 'getLoginUserId'
  | 'revokeChatMessage'
  | 'resolveFileDownloadSource'
  | 'deleteChatMessages'
  | 'forwardChatMessage'
  | 'sendFavoriteMessage'
  | 'sendUserCardMessage'
  | 'getUserProfiles'
  | 'searchCloudUsers'
>;

/** What the message areas take from the page: pickers, permissions, the recorder, the clipboard and favourites. */
export interface MessageAreaPorts {
  pickers: MediaPickerPort;
  voice: Pick<VoiceComposerPorts, 'createRecorder' | 'requestMicrophone' | 'revokeObjectUrl'>;
  menu: Pick<MessageActionLinks, 'writeClipboard' | 'addFavorite' | 'logImageFavorite'>;
}

/**
 * The composer's sends, the voice panel, the message menu, multi-select, forwarding and deletion
 * of the main window, wired to its state and hooks.
 */
export function useMessageAreas(home: HomeController, im: MessageAreasIm, ports: MessageAreaPorts) {
  const { ctx, cache, lists, events, state } = home;
  const rows = useMessageRows(ctx, cache, lists);
  const sending = useSending(ctx, im, rows, lists);
  const media = useMediaSending(ctx, im, ports.pickers, rows, sending);
  const voice = useVoiceComposer(ctx, im, { ...ports.voice, localRowContext: media.localRowContext, sendTypingStatus: events.sendTypingStatus }, rows, sending);
  const forwarding = useForwarding(ctx, im, rows, lists);
  const actions = useMessageActions(ctx, im, rows, {
    ...ports.menu,
    openForwardMessageDialog: forwarding.openForwardMessageDialog,
    requestMessageDeletion: (messages) => deletion.requestMessageDeletion(messages),
    openMemberMuteDialog: (message) => {
      state.muteTargetMessage = message;
      state.muteDialogOpen = true;
    },
    refreshGroupRole: (conversationId) => cache.refreshGroupRole(conversationId),
    scheduleConversationRefresh: lists.scheduleConversationRefresh,
  });
  const deletion = useMessageDeletion(ctx, im, rows, { exitMultiSelect: actions.exitMultiSelect, scheduleConversationRefresh: lists.scheduleConversationRefresh });

  /** Answers the conversation actions that belong to the message areas (sharing a card); false for any other. */
  function answerConversationAction(request: { action: string; conversationId: string }): boolean {
    if (request.action !== 'share-card' || request.conversationId.trim() === '') return false;
    forwarding.openShareCardDialog();
    return true;
  }

  function dispose(): void {
    voice.dispose();
    forwarding.dispose();
  }

  /** Another conversation was opened: the voice panel closes and an idle location picker goes. */
  function handleConversationChange(): void {
    voice.handleConversationChange();
    if (!state.locationSending) state.locationPickerOpen = false;
  }

  /** The mention marker of the open group that the chat pane offers to jump to: mentions of the user first. */
  const conversationAtTip = computed((): ConversationAtInfo | null => {
    const open = ctx.derived.currentConversation.value;
    if (open?.kind !== 'group' || open.atInfoList.length === 0) return null;
    const list = open.atInfoList;
    return list.find((entry) => entry.type === 'at-me' || entry.type === 'at-all-at-me') ?? list.find((entry) => entry.type === 'at-all') ?? list[0] ?? null;
  });

  return { rows, sending, media, voice, forwarding, actions, deletion, handleConversationChange, conversationAtTip, answerConversationAction, dispose };
}

export type MessageAreas = ReturnType<typeof useMessageAreas>;
