import type { MiniProgramPayload } from '../../chat-service';
import { ApiClient, type ApiClientService } from '../../shell/api/apiClient';
import { ApiPaths } from '../../shell/api/apiPaths';
import { checkEnvelope } from '../../shell/api/envelope';

export interface MiniProgramItem {
  id: string;
  title: string;
  icon: string;
  description: string;
  entryType: 'web' | 'app';
  url: string;
  host: string;
  appId: string;
  sort: number;
}

export const MINI_PROGRAM_CACHE_MS = 300_000;
export const OPEN_MINI_PROGRAM_EVENT = 'vk:open-mini-program';

function text(value: unknown): string {
  return typeof value === 'string' || typeof value === 'number' ? String(value).trim() : '';
}

function wholeNumber(value: unknown): number {
  if (typeof value === 'number') return Number.isFinite(value) ? Math.trunc(value) : 0;
  const parsed = Number.parseInt(text(value), 10);
  return Number.isNaN(parsed) ? 0 : parsed;
}

export function normalizeMiniProgramItem(entry: Record<string, unknown>): MiniProgramItem {
  return {
    id: text(entry['id']),
    title: text(entry['title']),
    icon: text(entry['icon']),
    description: text(entry['description']),
    entryType: text(entry['entryType']).toLowerCase() === 'app' ? 'app' : 'web',
    url: text(entry['url']),
    host: text(entry['host']),
    appId: text(entry['appId']),
    sort: wholeNumber(entry['sort']),
  };
}

export function normalizeMiniProgramUrl(address: string): string {
  const value = address.trim();
  if (value === '') return '';
  try {
    const url = new URL(value);
    // Custom schemes have no origin ("null"): only the whole address tells two such cards apart.
    if (url.origin === 'null') return value.replace(/\/+$/, '');
    return `${url.origin}${url.pathname.replace(/\/+$/, '') || '/'}${url.search}`;
  } catch {
    return value.replace(/\/+$/, '');
  }
}

export function miniProgramHost(address: string): string {
  try {
    return new URL(address.trim()).host.toLowerCase();
  } catch {
    return '';
  }
}

export function findMiniProgram(items: readonly MiniProgramItem[], card: MiniProgramPayload): MiniProgramItem | null {
  if (text(card.entryType).toLowerCase() === 'app') {
    const appId = text(card.appId).toLowerCase();
    if (appId === '') return null;
    return items.find((item) => item.entryType === 'app' && item.appId.trim().toLowerCase() === appId) ?? null;
  }
  const web = items.filter((item) => item.entryType === 'web');
  const cardUrl = normalizeMiniProgramUrl(text(card.url));
  const byUrl = web.find((item) => normalizeMiniProgramUrl(item.url) === cardUrl);
  if (byUrl) return byUrl;
  const host = miniProgramHost(text(card.url));
  const title = text(card.title);
  if (host === '' || title === '') return null;
  return web.find((item) => item.host.trim().toLowerCase() === host && item.title.trim() === title) ?? null;
}

/** The key that selects or replaces an entry: its id, else its kind with its app id or address. */
export function miniProgramKey(item: Pick<MiniProgramItem, 'id' | 'entryType' | 'appId' | 'url'>): string {
  if (item.id.trim() !== '') return item.id.trim();
  const target = item.appId.trim() || item.url.trim();
  return target === '' ? '' : `${item.entryType.toLowerCase() || 'web'}:${target}`;
}

export function openMiniProgram(item: MiniProgramItem): void {
  window.dispatchEvent(new CustomEvent(OPEN_MINI_PROGRAM_EVENT, { detail: { item } }));
}

export function createMiniProgramApi(client: Pick<ApiClientService, 'get'>, now: () => number = Date.now) {
  let cache: { items: MiniProgramItem[]; at: number } | null = null;
  return {
    async fetchEnabled(options: { force?: boolean } = {}): Promise<MiniProgramItem[]> {
      if (options.force !== true && cache && now() - cache.at < MINI_PROGRAM_CACHE_MS) return cache.items;
      const response = await client.get(ApiPaths.appMiniProgramList);
      const envelope = checkEnvelope<unknown>(response.data, '获取小程序列表失败');
      if (!Array.isArray(envelope.data)) throw new Error('小程序接口 data 不是数组');
      const items = envelope.data
        .filter((entry): entry is Record<string, unknown> => typeof entry === 'object' && entry !== null && !Array.isArray(entry))
        .map(normalizeMiniProgramItem)
        .filter((item) => item.title !== '' && (item.entryType === 'app' ? item.appId !== '' : item.url !== ''))
        .sort((a, b) => a.sort - b.sort);
      cache = { items, at: now() };
      return items;
    },
  };
}

export const MiniProgramApi = createMiniProgramApi(ApiClient);
