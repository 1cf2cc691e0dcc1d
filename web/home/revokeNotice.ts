import type { ChatMessage } from '../chat-service';

export interface RevokeNoticeOptions {
  adminRevoked?: boolean;
}

function flaggedByAdmin(message: ChatMessage): boolean {
  const raw = message.rawMessage ?? {};
  const text = message.cloudCustomData || (typeof raw['cloudCustomData'] === 'string' ? raw['cloudCustomData'] : '');
  try {
    const parsed: unknown = JSON.parse(text);
    const flag = typeof parsed === 'object' && parsed !== null ? (parsed as Record<string, unknown>)['revokeByAdmin'] : undefined;
    return flag === true || flag === 1 || (typeof flag === 'string' && flag.trim().toLowerCase() === 'true');
  } catch {
    return false;
  }
}

function senderName(message: ChatMessage): string {
  const raw = message.rawMessage ?? {};
  const remark = typeof raw['friendRemark'] === 'string' ? raw['friendRemark'] : '';
  return [remark, message.nameCard, message.nick, message.from].map((text) => (text ?? '').trim()).find((text) => text !== '') ?? '有人';
}

/** The text shown in place of a recalled message. */
export function buildRevokeNotice(message: ChatMessage, kind: 'c2c' | 'group', options: RevokeNoticeOptions = {}): string {
  if (kind !== 'group') return message.isSelf ? '您撤回了一条消息' : '对方撤回了一条消息';
  if (options.adminRevoked === true || flaggedByAdmin(message)) return '管理员撤回了一条消息';
  if (message.isSelf) return '您撤回了一条消息';
  return `${senderName(message)}撤回了一条消息`;
}
