import { find, tokenize } from 'linkifyjs';

export type MessageLinkKind = 'url' | 'email' | 'phone';

export interface MessageLinkToken {
  start: number;
  /** Exclusive. */
  end: number;
  value: string;
  href: string;
  kind: MessageLinkKind;
}

export interface TextSegment {
  type: 'text' | 'link';
  text: string;
  highlighted: boolean;
  href?: string;
  linkKind?: MessageLinkKind;
}

export interface HighlightPiece {
  text: string;
  highlighted: boolean;
}

export function trimTrailingPunctuation(text: string): string {
  return text.replace(/[),.!?]+$/, '');
}

const EMAIL_SHAPE = /^[^\s@]+@[^\s@]+\.[^\s@]+$/i;
const WEB_START = /^(https?:\/\/|www\.)/i;
const PHONE_SHAPE = /^\+?\d[\d\s\-()]{6,}\d$/;
const PHONE_SEARCH = /\+?\d[\d\s\-()]{6,}\d/g;
const TIME = String.raw`(?:\s+(?:[01]?\d|2[0-3])(?::[0-5]\d){0,2})?`;
const MONTH = '(?:0?[1-9]|1[0-2])';
const DAY = '(?:0?[1-9]|[12]\\d|3[01])';
const YEAR_FIRST_DATE = new RegExp(`^(?:19|20)\\d{2}[-/.年]${MONTH}[-/.月]${DAY}日?${TIME}$`);
const MONTH_FIRST_DATE = new RegExp(`^${MONTH}[-/.]${DAY}[-/.](?:19|20)?\\d{2}${TIME}$`);
const WEB_RUN = /(?:https?:\/\/|www\.)[^\s<>"'()[\]{}，。！？、；：（）【】]*/i;
// Web links are kept only when they start with a scheme or "www.", and addresses need an "@": a
// text with neither is not handed to the tokenizer, whose first use builds its whole state machine.
const MAY_HOLD_WEB_OR_MAIL = /https?:\/\/|www\.|@/i;

function looksLikeDate(text: string): boolean {
  const value = text.trim();
  return YEAR_FIRST_DATE.test(value) || MONTH_FIRST_DATE.test(value);
}

function isPlausibleHost(address: string, startsWithWww: boolean): boolean {
  let host: string;
  try {
    host = new URL(address).hostname.toLowerCase().trim();
  } catch {
    return false;
  }
  if (!host.includes('.')) return false;
  const labels = host.split('.').filter((label) => label !== '');
  if (labels.length < 2 || labels.length < (startsWithWww ? 3 : 2)) return false;
  if (!labels.every((label) => /^[a-z0-9-]+$/.test(label))) return false;
  const last = labels[labels.length - 1]!;
  return /^[a-z]{2,}$/.test(last) || /^xn--[a-z0-9-]{2,}$/.test(last);
}

export function classifyLinkCandidate(text: string): { href: string; kind: MessageLinkKind } | null {
  const candidate = trimTrailingPunctuation(text.trim());
  if (candidate === '') return null;
  if (EMAIL_SHAPE.test(candidate)) return { href: `mailto:${candidate}`, kind: 'email' };
  if (WEB_START.test(candidate)) {
    const address = /^https?:\/\//i.test(candidate) ? candidate : `https://${candidate}`;
    return isPlausibleHost(address, /^www\./i.test(candidate)) ? { href: address, kind: 'url' } : null;
  }
  if (PHONE_SHAPE.test(candidate)) {
    if (looksLikeDate(candidate)) return null;
    const digits = candidate.replace(/[^\d+]/g, '');
    return digits === '' ? null : { href: `tel:${digits}`, kind: 'phone' };
  }
  return null;
}

const overlaps = (a: { start: number; end: number }, b: { start: number; end: number }) => a.start < b.end && b.start < a.end;

export function findMessageLinks(text: string): MessageLinkToken[] {
  if (text === '') return [];
  const tokens: MessageLinkToken[] = [];
  for (const result of MAY_HOLD_WEB_OR_MAIL.test(text) ? find(text) : []) {
    if (!result.value || typeof result.start !== 'number' || !Number.isFinite(result.start)) continue;
    if (result.type === 'url') {
      const run = WEB_RUN.exec(result.value);
      if (!run) continue;
      const value = trimTrailingPunctuation(run[0]);
      if (value === '') continue;
      const classified = classifyLinkCandidate(value);
      if (classified?.kind !== 'url') continue;
      const start = result.start + run.index;
      tokens.push({ start, end: start + value.length, value, href: classified.href, kind: 'url' });
    } else {
      const value = trimTrailingPunctuation(result.value.trim());
      const href = (result.href ?? '').trim();
      if (value === '' || href === '') continue;
      tokens.push({ start: result.start, end: result.start + value.length, value, href, kind: 'email' });
    }
  }
  const linked = [...tokens];
  for (const match of text.matchAll(PHONE_SEARCH)) {
    const value = trimTrailingPunctuation(match[0]);
    if (value === '') continue;
    const classified = classifyLinkCandidate(value);
    if (classified?.kind !== 'phone') continue;
    const range = { start: match.index, end: match.index + value.length };
    if (linked.some((token) => overlaps(token, range))) continue;
    tokens.push({ ...range, value, href: classified.href, kind: 'phone' });
  }
  return tokens.sort((a, b) => a.start - b.start);
}

// A text bubble asks several questions of one text (its pieces, its first link, whether it is a
// lone link), and a list renders the same texts again as it scrolls: the links of recent texts are
// kept, the oldest dropped first.
const KEPT_LINK_TEXTS = 500;
const keptLinks = new Map<string, readonly MessageLinkToken[]>();

function linksOf(text: string): readonly MessageLinkToken[] {
  const kept = keptLinks.get(text);
  if (kept) return kept;
  const found = findMessageLinks(text);
  if (keptLinks.size >= KEPT_LINK_TEXTS) keptLinks.delete(keptLinks.keys().next().value as string);
  keptLinks.set(text, found);
  return found;
}

let tokenizerScheduled = false;

/**
 * Builds the tokenizer's state machine when the page is next idle, so that the first text with a
 * link does not pay for it while its list mounts.
 */
export function prepareLinkTokenizerWhenIdle(): void {
  if (tokenizerScheduled) return;
  tokenizerScheduled = true;
  const build = () => void tokenize('');
  if (typeof requestIdleCallback === 'function') requestIdleCallback(build, { timeout: 1000 });
  else setTimeout(build, 0);
}

export function highlightKeyword(text: string, keyword: string | null | undefined): HighlightPiece[] {
  const needle = (keyword ?? '').trim().toLowerCase();
  if (text === '' || needle === '') return [{ text, highlighted: false }];
  const haystack = text.toLowerCase();
  const pieces: HighlightPiece[] = [];
  let cursor = 0;
  for (let hit = haystack.indexOf(needle); hit !== -1; hit = haystack.indexOf(needle, cursor)) {
    if (hit > cursor) pieces.push({ text: text.slice(cursor, hit), highlighted: false });
    pieces.push({ text: text.slice(hit, hit + needle.length), highlighted: true });
    cursor = hit + needle.length;
  }
  if (cursor < text.length) pieces.push({ text: text.slice(cursor), highlighted: false });
  return pieces;
}

export function splitTextWithLinks(text: string, keyword?: string | null): TextSegment[] {
  if (text === '') return [];
  const segments: TextSegment[] = [];
  const plain = (stretch: string) => {
    if (stretch === '') return;
    for (const piece of highlightKeyword(stretch, keyword)) segments.push({ type: 'text', ...piece });
  };
  let cursor = 0;
  for (const token of linksOf(text)) {
    plain(text.slice(cursor, token.start));
    segments.push({ type: 'link', text: token.value, highlighted: false, href: token.href, linkKind: token.kind });
    cursor = token.end;
  }
  plain(text.slice(cursor));
  return segments;
}

export function firstWebLink(text: string): string | null {
  return linksOf(text).find((token) => token.kind === 'url')?.href ?? null;
}

export function loneWebLink(text: string): string | null {
  const whole = text.trim();
  if (whole === '') return null;
  const tokens = linksOf(whole);
  const only = tokens[0];
  return tokens.length === 1 && only?.kind === 'url' && only.start === 0 && only.end === whole.length ? only.href : null;
}
