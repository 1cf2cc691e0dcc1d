import { StorageKv } from '../../shell/storage/storageKv';
import { StorageKeys } from '../../shell/storage/storageKeys';
import { emojiCacheUser } from '../stickers/cacheUser';

export interface EmojiTokenPart {
  type: 'text' | 'emoji';
  /** The literal text, or the emoji's name. */
  value: string;
}

export const DEFAULT_EMOJI_BASE = '/emoji_default/72-72/';
export const DEFAULT_EMOJI_INDEX_URL = `${DEFAULT_EMOJI_BASE}index.json`;
export const RECENT_DEFAULT_EMOJI_LIMIT = 24;

const TOKEN_PATTERN = /\[e:([0-9A-Za-z]+)\]/g;
const INDEX_ENTRY_PATTERN = /72-72\/([0-9A-Za-z]+)\.png$/;

export function encodeDefaultEmojiToken(name: string): string {
  const trimmed = name.trim();
  return trimmed === '' ? '' : `[e:${trimmed}]`;
}

export function defaultEmojiImagePath(name: string): string {
  return `${DEFAULT_EMOJI_BASE}${name.trim()}.png`;
}

export function splitEmojiTokens(text: string): EmojiTokenPart[] {
  if (text === '') return [{ type: 'text', value: '' }];
  const parts: EmojiTokenPart[] = [];
  let cursor = 0;
  for (const match of text.matchAll(TOKEN_PATTERN)) {
    const start = match.index;
    if (start > cursor) parts.push({ type: 'text', value: text.slice(cursor, start) });
    parts.push({ type: 'emoji', value: match[1]! });
    cursor = start + match[0].length;
  }
  if (cursor < text.length) parts.push({ type: 'text', value: text.slice(cursor) });
  return parts;
}

/** The index's names, from a parsed index body; entries of another shape are dropped. */
export function parseDefaultEmojiIndex(body: unknown): string[] {
  if (!Array.isArray(body)) return [];
  const names: string[] = [];
  for (const entry of body) {
    const match = INDEX_ENTRY_PATTERN.exec(String(entry));
    if (match) names.push(match[1]!);
  }
  return names;
}

let loadedIndex: Promise<string[]> | null = null;

/** The names of the default set in grid order, loaded once per page (a failed load stays empty). */
export function loadDefaultEmojiIndex(): Promise<string[]> {
  loadedIndex ??= (async () => {
    try {
      const response = await fetch(DEFAULT_EMOJI_INDEX_URL, { cache: 'force-cache' });
      if (!response.ok) return [];
      return parseDefaultEmojiIndex(await response.json());
    } catch {
      return [];
    }
  })();
  return loadedIndex;
}

export function resetDefaultEmojiIndexForTests(): void {
  loadedIndex = null;
}

function recentKey(): string {
  return `${StorageKeys.recentDefaultEmojiPrefix}${emojiCacheUser(StorageKv)}`;
}

export function readRecentDefaultEmojis(limit = RECENT_DEFAULT_EMOJI_LIMIT): string[] {
  const stored = StorageKv.get(recentKey());
  if (stored === null) return [];
  let parsed: unknown;
  try {
    parsed = JSON.parse(stored);
  } catch {
    return [];
  }
  if (!Array.isArray(parsed)) return [];
  return parsed
    .map((entry) => String(entry ?? '').trim())
    .filter((name) => name !== '')
    .slice(0, Math.max(1, limit));
}

export function pushRecentDefaultEmoji(name: string, limit = RECENT_DEFAULT_EMOJI_LIMIT): string[] {
  const trimmed = name.trim();
  const current = readRecentDefaultEmojis(limit);
  if (trimmed === '') return current;
  const next = [trimmed, ...current.filter((entry) => entry !== trimmed)].slice(0, Math.max(1, limit));
  StorageKv.set(recentKey(), JSON.stringify(next));
  return next;
}
