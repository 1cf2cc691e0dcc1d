import { invoke, isDesktopShell } from '../../../shell/bridge';
import { codePointLength, cutCodePoints } from '../../messages/messageText';

export interface UrlPreviewCard {
  href: string;
  host: string;
  title: string;
  description: string;
  favicon: string;
}

/** The native link-preview answer. */
export interface UrlPreviewMeta {
  href?: string;
  title?: string;
  description?: string;
  iconUrl?: string;
}

/** Public favicon service; it answers an image for `domain` and `sz`. */
export const FAVICON_SERVICE_BASE = 'https://www.google.com';

const FALLBACK_TITLE = '网页链接';
const FALLBACK_DESCRIPTION = '点击打开链接';

function parseWebAddress(text: string): URL | null {
  try {
    const url = new URL(text);
    return url.protocol === 'http:' || url.protocol === 'https:' ? url : null;
  } catch {
    return null;
  }
}

const hostWithoutWww = (url: URL) => url.host.replace(/^www\./i, '');

function faviconFor(url: URL, host: string): string {
  const query = new URLSearchParams({ domain: host || url.host, sz: '64' });
  return `${FAVICON_SERVICE_BASE}/s2/favicons?${query.toString()}`;
}

export function buildSeedLinkCard(address: string): UrlPreviewCard | null {
  const text = address.trim();
  if (text === '') return null;
  const url = parseWebAddress(text);
  if (!url) return null;
  let pathAndQuery: string;
  try {
    pathAndQuery = decodeURIComponent(`${url.pathname}${url.search}`).trim();
  } catch {
    return null;
  }
  const host = hostWithoutWww(url);
  return {
    href: url.href,
    host,
    title: host || FALLBACK_TITLE,
    description: pathAndQuery !== '' && pathAndQuery !== '/' ? pathAndQuery : host || FALLBACK_DESCRIPTION,
    favicon: faviconFor(url, host),
  };
}

function textOrNull(value: unknown): string | null {
  return typeof value === 'string' ? value : null;
}

function withFallbacks(value: string, host: string, last: string): string {
  return (value || host || last).trim() || last;
}

/** An icon from outside is drawn only from a web address. */
function safeIcon(value: string): string {
  const text = value.trim();
  return text !== '' && parseWebAddress(text) ? text : '';
}

export function mergeUrlPreviewMeta(answer: UrlPreviewMeta | null | undefined, seed: UrlPreviewCard): UrlPreviewCard {
  const href = (textOrNull(answer?.href) || seed.href).trim();
  if (href === '') return seed;
  const url = parseWebAddress(href);
  if (!url) return seed;
  const host = hostWithoutWww(url) || seed.host || '';
  const title = textOrNull(answer?.title) ?? seed.title;
  const description = textOrNull(answer?.description) ?? seed.description;
  const icon = textOrNull(answer?.iconUrl);
  return {
    href: url.href,
    host,
    title: withFallbacks(title, host, FALLBACK_TITLE),
    description: withFallbacks(description, host, FALLBACK_DESCRIPTION),
    favicon: icon !== null ? safeIcon(icon) : seed.favicon.trim(),
  };
}

const previewMemo = new Map<string, Promise<UrlPreviewCard | null>>();

/** The card of an address, fetched natively at most once per page. */
export function fetchUrlPreview(address: string, seed: UrlPreviewCard | null): Promise<UrlPreviewCard | null> {
  const key = address.trim();
  if (key === '') return Promise.resolve(seed);
  const known = previewMemo.get(key);
  if (known) return known;
  const request = (async () => {
    if (!isDesktopShell() || !seed) return seed;
    try {
      const answer = await invoke<UrlPreviewMeta | null>('fetch_url_preview_meta', { url: key });
      return mergeUrlPreviewMeta(answer, seed);
    } catch {
      return seed;
    }
  })();
  previewMemo.set(key, request);
  return request;
}

export function clearUrlPreviewMemoForTests(): void {
  previewMemo.clear();
}

/** White-space runs become one blank; longer texts keep limit - 1 characters and an ellipsis. */
export function shortenCardText(text: string, limit: number): string {
  const flat = text.replace(/\s+/g, ' ').trim();
  if (codePointLength(flat) <= limit) return flat;
  return `${cutCodePoints(flat, limit - 1).trimEnd()}…`;
}
