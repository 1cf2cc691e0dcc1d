import type { ChatMessage } from '../../chat-service';
import {
  canFavoriteMessage,
  canForwardMessage,
  canQuoteMessage,
  isMessageFailed,
  isMessageSent,
  resolveMessageKind,
  trimmed,
} from './messageKind';

export type MessageMenuAction = 'copy' | 'forward' | 'reply' | 'favorite' | 'multiSelect' | 'mute' | 'revoke' | 'edit' | 'delete';
export type MessageMenuSectionKey = 'primary' | 'secondary' | 'danger';

export interface MessageMenuItem {
  id: MessageMenuAction;
  label: string;
  icon: string;
  enabled: boolean;
  danger: boolean;
}

export interface MessageMenuSection {
  key: MessageMenuSectionKey;
  items: MessageMenuItem[];
}

export const MESSAGE_REVOKE_WINDOW_SECONDS = 120;

const ITEM_LOOKS: Record<MessageMenuAction, { label: string; icon: string }> = {
  copy: { label: '复制', icon: 'copy' },
  forward: { label: '转发', icon: 'forward' },
  reply: { label: '回复', icon: 'reply' },
  favorite: { label: '收藏', icon: 'bookmark' },
  multiSelect: { label: '多选', icon: 'list-checks' },
  mute: { label: '禁言', icon: 'volume-x' },
  revoke: { label: '撤回', icon: 'undo-2' },
  edit: { label: '编辑', icon: 'file-pen' },
  delete: { label: '删除', icon: 'trash-2' },
};

function item(id: MessageMenuAction, enabled: boolean): MessageMenuItem {
  return { id, ...ITEM_LOOKS[id], enabled, danger: id === 'delete' };
}

function sdkSender(source: unknown): unknown {
  if (typeof source !== 'object' || source === null) return undefined;
  const record = source as Record<string, unknown>;
  return record['sender'] ?? record['from'] ?? record['fromAccount'];
}

/** The sender id: `from`, or for a record without it the user id or the SDK objects' sender. */
function senderIdOf(message: ChatMessage): string {
  if ('from' in message) return trimmed(message.from);
  const record = message as Partial<ChatMessage>;
  return trimmed(record.userID ?? sdkSender(record.sdkMessage) ?? sdkSender(record.rawMessage));
}

function isYoung(message: ChatMessage, nowMs: number): boolean {
  const sentSeconds = Math.floor((Number(message.timestampMs) || 0) / 1000);
  return sentSeconds > 0 && Math.floor(nowMs / 1000) - sentSeconds < MESSAGE_REVOKE_WINDOW_SECONDS;
}

export interface MessageMenuRequest {
  message: ChatMessage;
  conversationKind: 'c2c' | 'group' | string;
  allowAdminActions?: unknown;
  /** The time the menu opens; defaults to now. */
  nowMs?: number;
}

export function buildMessageMenuSections(request: MessageMenuRequest): MessageMenuSection[] {
  const { message } = request;
  const kind = resolveMessageKind(message);
  const sent = isMessageSent(message);
  const failed = isMessageFailed(message);
  const own = message.isSelf === true;
  const admin = request.allowAdminActions === true;
  const group = request.conversationKind === 'group';
  const hasId = trimmed(message.messageID) !== '';

  const primary: MessageMenuItem[] = [];
  if (kind === 'text') primary.push(item('copy', trimmed(message.text) !== ''));
  if (kind !== 'calling') primary.push(item('forward', canForwardMessage(message)));
  if (canQuoteMessage(message)) primary.push(item('reply', true));
  if (canFavoriteMessage(message)) primary.push(item('favorite', true));

  const danger: MessageMenuItem[] = [];
  if (group && admin && sent && !own && senderIdOf(message) !== '') danger.push(item('mute', true));
  const young = isYoung(message, request.nowMs ?? Date.now());
  if ((own && sent && !failed && young) || (group && admin && sent && !failed)) danger.push(item('revoke', hasId));
  if (group && admin && kind === 'text' && sent) danger.push(item('edit', true));
  danger.push(item('delete', hasId));

  const sections: MessageMenuSection[] = [
    { key: 'primary', items: primary },
    { key: 'secondary', items: [item('multiSelect', true)] },
    { key: 'danger', items: danger },
  ];
  return sections.filter((section) => section.items.length > 0);
}
