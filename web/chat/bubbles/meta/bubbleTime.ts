import type { SendStatus } from '../../messages/messageText';

/** The bubble's time label: the hour without a leading zero (9:05). */
export function formatBubbleTime(timestampMs: number): string {
  const date = new Date(timestampMs);
  return `${date.getHours()}:${String(date.getMinutes()).padStart(2, '0')}`;
}

/** Room kept at a bubble's right for its time and delivery icon, in pixels. */
export function metaReserveWidth(timeLabel: string, status: SendStatus): number {
  return Math.max(34, Math.round(5.6 * timeLabel.length + (status === 'none' ? 0 : 14) + 4));
}
