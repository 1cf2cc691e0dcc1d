import { avatarInitial } from '../../shell/widgets/safeImageUrl';
import type { ConversationAtInfo } from '../state/conversationRows';

export type PreviewToken = { kind: 'text'; text: string } | { kind: 'emoji'; name: string; src: string };

const EMOJI_TOKEN = /\[e:([A-Za-z0-9]*)\]/g;
export const DEFAULT_EMOJI_BASE = '/emoji_default/72-72/';

/** The preview as plain text and default-emoji tokens ("[e:name]"); an empty name stays text. */
export function splitPreviewTokens(preview: string): PreviewToken[] {
  const text = preview.trim();
  const tokens: PreviewToken[] = [];
  let plain = '';
  let last = 0;
  for (const match of text.matchAll(EMOJI_TOKEN)) {
    const name = match[1] ?? '';
    const at = match.index ?? 0;
    plain += text.slice(last, at);
    last = at + match[0].length;
    if (name === '') {
      plain += match[0];
      continue;
    }
    if (plain !== '') tokens.push({ kind: 'text', text: plain });
    plain = '';
    tokens.push({ kind: 'emoji', name, src: `${DEFAULT_EMOJI_BASE}${name}.png` });
  }
  plain += text.slice(last);
  if (plain !== '') tokens.push({ kind: 'text', text: plain });
  return tokens;
}

export function countBadgeText(count: number): string {
  return count > 99 ? '99+' : String(Math.max(0, Math.floor(count)));
}

export function atPrefixText(atInfoList: readonly ConversationAtInfo[], atAll: boolean, atMe: boolean): string {
  const has = (type: ConversationAtInfo['type']) => atInfoList.some((entry) => entry.type === type);
  if (has('at-all-at-me') || (has('at-all') && has('at-me'))) return '[@所有人][@我]';
  if (has('at-all') || atAll) return '[@所有人]';
  if (has('at-me') || atMe) return '[@我]';
  return '';
}

export function isImageAddress(avatar: string): boolean {
  const text = avatar.trim().toLowerCase();
  return text.startsWith('http://') || text.startsWith('https://') || text.startsWith('data:image/');
}

/** The letter shown instead of an avatar image. */
export function avatarLetter(avatar: string, title: string): string {
  const text = avatar.trim();
  return avatarInitial(text !== '' && !isImageAddress(text) ? text : title, '#');
}

export const CONTEXT_MENU_WIDTH = 188;
export const CONTEXT_MENU_HEIGHT = 178;
const MENU_MARGIN = 12;

/** Where the row menu opens so that it stays inside the window. */
export function contextMenuPosition(x: number, y: number, viewport: { width: number; height: number }): { left: number; top: number } {
  return {
    left: Math.min(x, Math.max(MENU_MARGIN, viewport.width - CONTEXT_MENU_WIDTH - MENU_MARGIN)),
    top: Math.min(y, Math.max(MENU_MARGIN, viewport.height - CONTEXT_MENU_HEIGHT - MENU_MARGIN)),
  };
}

/** The unread row after the last one visited, wrapping round; null when none is unread. */
export function nextUnreadTarget(unreadIds: readonly string[], lastJumpedId: string): string | null {
  if (unreadIds.length === 0) return null;
  const at = unreadIds.indexOf(lastJumpedId);
  return at < 0 ? (unreadIds[0] as string) : (unreadIds[(at + 1) % unreadIds.length] as string);
}

export const LOAD_MORE_NEAR_END_PX = 120;
export const LOAD_MORE_RESET_PX = 220;
export const LOAD_MORE_LATCH_MS = 300;

/** How long a sync runs before the list title tells of it. */
export const SYNC_TITLE_DELAY_MS = 600;

export function listTitleText(syncingList: boolean, syncingMessages: boolean): string {
  if (syncingList) return '正在同步会话列表';
  if (syncingMessages) return '正在同步最新消息';
  return '最近会话';
}
