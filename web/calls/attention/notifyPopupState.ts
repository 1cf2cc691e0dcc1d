import { isRecord } from '../sounds/tones';
import { MAX_POPUP_ITEMS, totalUnreadOf, type AttentionItem, type AttentionKind } from './attentionItems';

/** What the attention pop-up shows. */
export interface NotifyPopupState {
  items: AttentionItem[];
  totalCount: number;
  updatedAt: number;
}

export const NOTIFY_POPUP_LABEL = 'message-attention-popup';
export const NOTIFY_POPUP_URL = '/?notifyPopup=1';
export const NOTIFY_POPUP_STATE_KEY = 'desktop_attention_popup_state';
export const NOTIFY_POPUP_WIDTH = 308;
export const NOTIFY_POPUP_ROW_HEIGHT = 132;
export const NOTIFY_POPUP_EXTRA_ROW_HEIGHT = 72;
export const NOTIFY_POPUP_MARGIN = 14;
export const NOTIFY_POPUP_TRAY_GAP = 10;
export const NOTIFY_POPUP_FIRST_SEND_DELAY_MS = 90;

export const NotifyPopupEvents = {
  state: 'vk:notify-popup-state',
  hover: 'vk:notify-popup-hover',
  dismiss: 'vk:dismiss-notify-popup',
  open: 'vk:open-notify-conversation',
} as const;

export function emptyNotifyPopupState(): NotifyPopupState {
  return { items: [], totalCount: 0, updatedAt: 0 };
}

export function buildNotifyPopupState(items: readonly AttentionItem[], now = Date.now()): NotifyPopupState {
  return { items: items.map((item) => ({ ...item })), totalCount: totalUnreadOf(items), updatedAt: now };
}

/** 132 for one row (and for none), 72 more for each further row, four rows at most. */
export function notifyPopupHeight(count: number): number {
  return NOTIFY_POPUP_ROW_HEIGHT + (Math.max(1, Math.min(MAX_POPUP_ITEMS, count)) - 1) * NOTIFY_POPUP_EXTRA_ROW_HEIGHT;
}

const text = (value: unknown) => (typeof value === 'string' ? value.trim() : '');
const finite = (value: unknown): number | null => (typeof value === 'number' && Number.isFinite(value) ? value : null);
const KINDS: readonly AttentionKind[] = ['friend-application', 'group-application', 'calling'];

function readStoredItem(record: Record<string, unknown>): AttentionItem {
  const conversationId = text(record['conversationId']);
  const kind = KINDS.includes(record['kind'] as AttentionKind) ? (record['kind'] as AttentionKind) : 'message';
  return {
    conversationId,
    title: text(record['title']),
    body: text(record['body']),
    avatar: text(record['avatar']),
    unread: Math.max(1, Math.floor(finite(record['unread']) ?? 1)),
    timestamp: Math.max(0, finite(record['timestamp']) ?? 0),
    kind,
    targetType: record['targetType'] === 'contact-panel' ? 'contact-panel' : 'conversation',
    targetValue: text(record['targetValue']) || conversationId,
  };
}

/** The stored copy, as a freshly started pop-up reads it; anything unreadable gives an empty pop-up. */
export function readNotifyPopupState(storage: Pick<Storage, 'getItem'>): NotifyPopupState {
  let parsed: unknown;
  try {
    const stored = storage.getItem(NOTIFY_POPUP_STATE_KEY);
    if (stored === null) return emptyNotifyPopupState();
    parsed = JSON.parse(stored);
  } catch {
    return emptyNotifyPopupState();
  }
  const record = isRecord(parsed) ? parsed : {};
  const items = Array.isArray(record['items'])
    ? record['items']
        .filter(isRecord)
        .map(readStoredItem)
        .filter((item) => item.conversationId !== '')
    : [];
  const storedTotal = finite(record['totalCount']);
  return {
    items,
    totalCount: Math.max(0, Math.floor(storedTotal === null || storedTotal === 0 ? items.length : storedTotal)),
    updatedAt: Math.max(0, finite(record['updatedAt']) ?? 0),
  };
}

export function writeNotifyPopupState(storage: Pick<Storage, 'setItem' | 'removeItem'>, state: NotifyPopupState | null): void {
  try {
    if (!state || state.items.length === 0) storage.removeItem(NOTIFY_POPUP_STATE_KEY);
    else storage.setItem(NOTIFY_POPUP_STATE_KEY, JSON.stringify(state));
  } catch {
    // A full or missing local storage only costs a fresh pop-up its first content.
  }
}

/** A state event's payload: entries as sent, counts made whole. */
export function readNotifyPopupPayload(payload: unknown): NotifyPopupState {
  const record = isRecord(payload) ? payload : {};
  return {
    items: Array.isArray(record['items']) ? (record['items'] as AttentionItem[]) : [],
    totalCount: Math.max(0, Math.floor(finite(record['totalCount']) ?? 0)),
    updatedAt: Math.max(0, finite(record['updatedAt']) ?? 0),
  };
}

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/**
 * Where the pop-up goes, in physical pixels: centred above the tray icon when one is known and
 * there is room, else below it; without an icon, the work area's bottom-right corner.
 */
export function placeNotifyPopup(workArea: Rect, scale: number, rows: number, anchor: Rect | null): { x: number; y: number } {
  const width = NOTIFY_POPUP_WIDTH * scale;
  const height = notifyPopupHeight(rows) * scale;
  const margin = NOTIFY_POPUP_MARGIN * scale;
  const gap = NOTIFY_POPUP_TRAY_GAP * scale;
  const right = workArea.x + workArea.width - width - margin;
  const bottom = workArea.y + workArea.height - height - margin;
  if (!anchor) return { x: right, y: bottom };
  const x = Math.max(workArea.x + margin, Math.min(anchor.x + anchor.width / 2 - width / 2, right));
  const above = anchor.y - height - gap;
  const y = above >= workArea.y + margin ? above : Math.min(anchor.y + anchor.height + gap, bottom);
  return { x, y };
}
