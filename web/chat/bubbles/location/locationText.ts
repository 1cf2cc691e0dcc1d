import type { ChatMessage } from '../../../chat-service';

/** A location's title (its description's first line) and subtitle (the other lines, joined by blanks). */
export function locationTexts(message: ChatMessage): { title: string; subtitle: string } {
  const description = (message.locationDescription || message.text || message.previewText || '').trim();
  const lines = description.split(/\r?\n/);
  return {
    title: (lines[0] ?? '').trim() || '位置',
    subtitle: lines.length > 1 ? lines.slice(1).map((line) => line.trim()).filter((line) => line !== '').join(' ').trim() : '',
  };
}
