import type { ChatMessage, ImService, SendMessageRequest, StickerPayload } from '../../chat-service';
import { buildReplyCloudData } from '../../chat/messages/replyReference';
import type { ConversationListItem } from '../state/conversationRows';
import type { HomeContext } from '../state/homeContext';
import { LIST_REFRESH_AFTER_MESSAGES_MS } from '../messages/useMessageEvents';
import type { MessageRowsApi } from '../messages/useMessageRows';
import { errorMessageOr } from '../../shell/errorText';

/** The chat-service operations that sending uses. */
export type SendingIm = Pick<ImService, 'sendTextMessage' | 'sendStickerMessage' | 'modifyTextMessage'>;

export interface SendTextEvent {
  text: unknown;
  atUserList?: unknown;
  atAll?: unknown;
}

export interface StickerSelectionEvent {
  source: StickerPayload['source'];
  packId?: string;
  assetId?: string;
  url?: string;
  hash?: string;
}

export interface SendingLinks {
  scheduleConversationRefresh(delayMs?: number): void;
}

export interface TakenReply {
  target: ChatMessage | null;
  cloudCustomData: string;
}

export type SendContent = Omit<SendMessageRequest, 'conversationID' | 'kind' | 'userID' | 'needReadReceipt' | 'cloudCustomData' | 'onCreated'>;

/** A composer text as it is sent: line feeds only, trimmed. */
function textToSend(raw: unknown): string {
  return (typeof raw === 'string' ? raw : '').replace(/\r\n/g, '\n').trim();
}

/** The sends of the open conversation: optimistic rows replaced by id, failures marked and told. */
export function useSending(ctx: HomeContext, im: SendingIm, rows: MessageRowsApi, links: SendingLinks) {
  const { state, derived, toast } = ctx;

  const isOpen = (conversationId: string) => state.currentConversationId.trim() === conversationId;
  /** The text of each conversation's edit being saved: the composer still shows it until the save ends. */
  const savingEdits = new Map<string, string>();

  function replyCloudData(conversation: ConversationListItem, quoted: ChatMessage): string {
    const quotesPeer = conversation.kind === 'c2c' && !quoted.isSelf;
    return buildReplyCloudData(quoted, { selfName: state.profileName, ...(quotesPeer ? { peerName: conversation.title } : {}) });
  }

  /**
   * The reply target as a send takes it: the composer's quote is consumed at once. A send into a
   * conversation no longer open (a pick that ended after a switch) quotes nothing.
   */
  function takeReply(conversation: ConversationListItem): TakenReply {
    const target = state.replyMessage;
    if (!target || !isOpen(conversation.id)) return { target: null, cloudCustomData: '' };
    state.replyMessage = null;
    return { target, cloudCustomData: replyCloudData(conversation, target) };
  }

  /** A refused send gives its quote back, unless another was chosen or the user has moved on. */
  function restoreReply(conversationId: string, reply: TakenReply): void {
    if (reply.target && state.replyMessage === null && isOpen(conversationId)) state.replyMessage = reply.target;
  }

  function sendRequest(conversation: ConversationListItem, content: SendContent, reply: TakenReply, onCreated: (copy: ChatMessage) => void): SendMessageRequest {
    return {
      conversationID: conversation.id,
      kind: conversation.kind,
      userID: conversation.userId ?? null,
      ...content,
      needReadReceipt: state.showReadStatus && conversation.kind === 'c2c',
      ...(reply.cloudCustomData !== '' ? { cloudCustomData: reply.cloudCustomData } : {}),
      onCreated,
    };
  }

  /**
   * One optimistic send into `conversation`, taken by the caller when its action began. `onShown`
   * runs with the row's id once the message has a row: at the optimistic copy, or at success when
   * no copy came first. Answers the sent message's id, or null after a failure.
   */
  async function sendOptimistic(
    conversation: ConversationListItem,
    send: (request: SendMessageRequest) => Promise<ChatMessage>,
    content: SendContent,
    fallback: string,
    onShown: (messageId: string) => void = () => undefined,
  ): Promise<string | null> {
    const conversationId = conversation.id;
    const reply = takeReply(conversation);
    let createdId = '';
    try {
      const sent = await send(
        sendRequest(conversation, content, reply, (copy) => {
          createdId = copy.messageID;
          rows.appendConversationMessage(conversationId, copy);
          onShown(copy.messageID);
        }),
      );
      if (createdId !== '') rows.upsertConversationMessage(conversationId, sent);
      else {
        rows.appendConversationMessage(conversationId, sent);
        onShown(sent.messageID);
      }
      return sent.messageID;
    } catch (error) {
      if (createdId !== '') rows.setConversationMessageStatus(conversationId, createdId, 'fail');
      else restoreReply(conversationId, reply);
      toast.error(errorMessageOr(error, fallback));
      return null;
    }
  }

  async function saveEdit(edited: ChatMessage, text: string, openConversationId: string): Promise<void> {
    state.editMessage = null;
    const conversationId = edited.conversationID.trim() || openConversationId;
    // The composer stays open during the save; words typed meanwhile are not the edit's.
    const composerShowsEdit = () => isOpen(conversationId) && textToSend(state.draft) === text;
    savingEdits.set(openConversationId, text);
    try {
      const result = await im.modifyTextMessage(edited, text);
      await rows.adoptRequestAnswer(conversationId, result);
      if (composerShowsEdit()) state.draft = '';
      links.scheduleConversationRefresh(LIST_REFRESH_AFTER_MESSAGES_MS);
    } catch (error) {
      if (state.editMessage === null && composerShowsEdit()) state.editMessage = edited;
      toast.error(errorMessageOr(error, '编辑消息失败'));
      // A refusal may be the cloud's: the message was changed meanwhile. The row shows its copy.
      await rows.adoptCloudCopy(conversationId, edited.messageID);
    } finally {
      savingEdits.delete(openConversationId);
    }
  }

  async function handleSendMessage(event: SendTextEvent): Promise<void> {
    const conversation = derived.currentConversation.value;
    if (!conversation) return;
    const text = textToSend(event.text);
    if (text === '') return;
    const atUserList = Array.isArray(event.atUserList) ? event.atUserList : [];
    const atAll = event.atAll === true;
    if (conversation.kind === 'group' && atAll && !state.allowAdminActions) {
      toast.warning('仅群主或管理员可 @所有人');
      return;
    }
    if (state.editMessage) {
      await saveEdit(state.editMessage, text, conversation.id);
      return;
    }
    // A second press of the send key while the edit is saved would send the edited text anew.
    if (savingEdits.get(conversation.id) === text) return;
    const conversationId = conversation.id;
    // Without an optimistic copy the composer empties only at success, by when new words may stand there.
    await sendOptimistic(conversation, (request) => im.sendTextMessage(request), { text, atUserList, atAll }, '发送消息失败', () => {
      if (isOpen(conversationId) && textToSend(state.draft) === text) state.draft = '';
    });
  }

  async function handleSendSticker(selection: StickerSelectionEvent): Promise<void> {
    const conversation = derived.currentConversation.value;
    if (!conversation) return;
    if ((selection.assetId ?? '').trim() === '' || (selection.url ?? '').trim() === '') return;
    if (state.editMessage) {
      toast.info('编辑模式下仅支持发送文本');
      return;
    }
    await sendOptimistic(conversation, (request) => im.sendStickerMessage(request), { payload: selection }, '发送表情失败');
  }

  return { takeReply, restoreReply, sendRequest, sendOptimistic, handleSendMessage, handleSendSticker };
}

export type SendingApi = ReturnType<typeof useSending>;
