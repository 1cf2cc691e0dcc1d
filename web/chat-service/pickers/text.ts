/** Text cleaning shared by previews, message texts and group tips. */

const WEB_ADDRESS = /https?:\/\/\S*/g;

/** Web addresses removed, white space collapsed, trimmed. */
export function sanitizePreviewText(text: string): string {
  return text.replace(WEB_ADDRESS, '').replace(/\s+/g, ' ').trim();
}

/** First non-empty line of a location description, cleaned; the whole text cleaned when none. */
export function extractLocationTitle(text: string): string {
  const trimmed = text.trim();
  if (trimmed === '') return '';
  const line = trimmed.split(/\r?\n/).find((candidate) => candidate.trim() !== '');
  return sanitizePreviewText(line ?? trimmed);
}

// Control characters, and the marks that reorder or hide text: with them a name "a\u202Efdp.exe"
// shows as "aexe.pdf".
const UNSEEN_MARKS = /[\u0000-\u001f\u007f-\u009f\u061c\u200b-\u200f\u202a-\u202e\u2060-\u2069\ufeff]/g;

/** The text without control characters and without the marks that reorder or hide what follows. */
export function withoutUnseenMarks(text: string): string {
  return text.replace(UNSEEN_MARKS, '');
}

export function isSendingMessageStatus(status: unknown): boolean {
  const value = typeof status === 'string' ? status.trim().toLowerCase() : '';
  return value === 'unsend' || value === 'sending';
}

const utf8 = new TextDecoder('utf-8', { fatal: true });

/** Custom element data as text: texts trimmed, bytes decoded as UTF-8, anything else empty. */
export function decodePayloadData(value: unknown): string {
  if (typeof value === 'string') return value.trim();
  try {
    if (value instanceof ArrayBuffer) return utf8.decode(value).trim();
    if (ArrayBuffer.isView(value)) return utf8.decode(value).trim();
  } catch {
    return '';
  }
  return '';
}

/** `text` with every occurrence of `secret` (a token, an address, a path) replaced by `mark`, for a log line. */
export function withSecretMasked(text: string, secret: string, mark: string): string {
  return secret === '' ? text : text.split(secret).join(mark);
}
