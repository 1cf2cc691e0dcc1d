import { ref, type Ref } from 'vue';
import { ApiClient } from '../../shell/api/apiClient';
import { ApiPaths } from '../../shell/api/apiPaths';
import { StorageKeys } from '../../shell/storage/storageKeys';
import { StorageKv } from '../../shell/storage/storageKv';
import { createUserChangeWatch, emojiCacheUser } from './cacheUser';
import {
  isPlainObject,
  normalizeEmojiTab,
  normalizeList,
  normalizeStickerAsset,
  normalizeStickerPack,
  normalizeStickerPackDetail,
  stickerToStoredRecord,
  type EmojiTab,
  type JsonRecord,
  type StickerAsset,
  type StickerPack,
  type StickerPackDetail,
} from './emojiRecords';
import { GenerationCache, WHOLE } from './stickerMemoryCache';

export const EMOJI_LIST_LIFETIME_MS = 43_200_000;
export const EMOJI_PANEL_PACKS_LIFETIME_MS = 21_600_000;

interface EnvelopeResponse {
  data?: unknown;
}

export interface EmojiHttp {
  get(path: string): Promise<EnvelopeResponse>;
  post(path: string): Promise<EnvelopeResponse>;
  delete(path: string): Promise<EnvelopeResponse>;
}

export interface EmojiStorage {
  get(key: string): string | null;
  set(key: string, value: string): void;
  remove(key: string): void;
  keys(): string[];
}

export interface EmojiApiDeps {
  http: EmojiHttp;
  storage: EmojiStorage;
  now: () => number;
}

function envelopeCode(code: unknown): number {
  if (typeof code === 'number') return code;
  if (code === undefined || code === null) return -1;
  return Number.parseInt(String(code), 10);
}

/** The envelope's data on success; otherwise an error with the server's message or the fallback. */
export function checkEmojiEnvelope(body: unknown, fallback: string): unknown {
  const envelope = isPlainObject(body) ? body : {};
  const code = envelopeCode(envelope.code);
  if (code === 200 || code === 0) return envelope.data;
  const message = envelope.msg;
  throw new Error(typeof message === 'string' && message.trim() !== '' ? message : fallback);
}

interface ListCacheSpec<T> {
  memory: GenerationCache<T[]>;
  dataKey: string;
  timeKey: string;
  lifetimeMs: number;
}

export class EmojiApiService {
  readonly tabsVersion: Ref<number> = ref(0);
  readonly favoritesVersion: Ref<number> = ref(0);

  private readonly tabs = new GenerationCache<EmojiTab[]>();
  private readonly favorites = new GenerationCache<StickerAsset[]>();
  private readonly storePacks = new GenerationCache<StickerPack[]>();
  private readonly panelPacks = new GenerationCache<StickerPack[]>();
  private readonly packStickers = new GenerationCache<StickerAsset[]>();
  private readonly packDetails = new GenerationCache<StickerPackDetail>();
  private readonly assets = new GenerationCache<StickerAsset>();
  private readonly cacheUser: () => string;

  constructor(private readonly deps: EmojiApiDeps) {
    this.cacheUser = createUserChangeWatch(
      () => emojiCacheUser(deps.storage),
      () => this.invalidateAll(),
    );
  }

  // ---- reads ----

  fetchTabs(): Promise<EmojiTab[]> {
    const user = this.cacheUser();
    return this.readList(
      { memory: this.tabs, dataKey: `${StorageKeys.emojiTabsCache}_${user}`, timeKey: `${StorageKeys.emojiTabsCacheAt}_${user}`, lifetimeMs: EMOJI_LIST_LIFETIME_MS },
      ApiPaths.appEmojiTabs,
      normalizeEmojiTab,
      '加载表情面板失败',
    );
  }

  fetchFavorites(): Promise<StickerAsset[]> {
    const user = this.cacheUser();
    return this.readList(
      { memory: this.favorites, dataKey: `${StorageKeys.emojiFavoritesCache}_${user}`, timeKey: `${StorageKeys.emojiFavoritesCacheAt}_${user}`, lifetimeMs: EMOJI_LIST_LIFETIME_MS },
      ApiPaths.appEmojiFavoriteList,
      normalizeStickerAsset,
      '加载表情收藏失败',
    );
  }

  fetchMyPanelPacks(): Promise<StickerPack[]> {
    const user = this.cacheUser();
    return this.readList(
      {
        memory: this.panelPacks,
        dataKey: `${StorageKeys.emojiMyPanelPacksCache}_${user}`,
        timeKey: `${StorageKeys.emojiMyPanelPacksCacheAt}_${user}`,
        lifetimeMs: EMOJI_PANEL_PACKS_LIFETIME_MS,
      },
      ApiPaths.appEmojiMyPanelPacks,
      normalizeStickerPack,
      '加载面板表情包失败',
    );
  }

  async fetchStorePacks(): Promise<StickerPack[]> {
    this.cacheUser();
    const cached = this.storePacks.get(WHOLE);
    if (cached) return cached;
    const generation = this.storePacks.generation;
    const data = await this.request('get', ApiPaths.appEmojiStorePacks, '加载表情商店失败');
    const packs = normalizeList(data, normalizeStickerPack);
    this.storePacks.storeIf(generation, WHOLE, packs);
    return packs;
  }

  async fetchPackDetail(packId: string): Promise<StickerPackDetail> {
    this.cacheUser();
    const id = packId.trim();
    if (id === '') throw new Error('表情包不存在');
    const cached = this.packDetails.get(id);
    if (cached) return cached;
    const generation = this.packDetails.generation;
    const data = await this.request('get', `${ApiPaths.appEmojiStorePacks}/${encodeURIComponent(id)}`, '加载表情包详情失败');
    if (!isPlainObject(data)) throw new Error('表情包详情格式异常');
    const detail = normalizeStickerPackDetail(data);
    this.packDetails.storeIf(generation, id, detail);
    return detail;
  }

  async fetchPackStickers(packId: string): Promise<StickerAsset[]> {
    const user = this.cacheUser();
    const id = packId.trim();
    if (id === '') return [];
    const cached = this.packStickers.get(id);
    if (cached) return cached;
    const dataKey = `${StorageKeys.emojiPackCachePrefix}${id}_${user}`;
    const timeKey = `${StorageKeys.emojiPackCacheAtPrefix}${id}_${user}`;
    const generation = this.packStickers.generation;
    const stored = this.readStoredList(dataKey, timeKey, EMOJI_LIST_LIFETIME_MS);
    if (stored !== null) {
      const stickers = normalizeList(stored, normalizeStickerAsset);
      this.packStickers.storeIf(generation, id, stickers);
      return stickers;
    }
    const { stickers } = await this.fetchPackDetail(id);
    if (this.packStickers.storeIf(generation, id, stickers)) {
      this.writeStoredList(dataKey, timeKey, stickers.map(stickerToStoredRecord));
    }
    return stickers;
  }

  async fetchAsset(assetId: string): Promise<StickerAsset> {
    this.cacheUser();
    const id = assetId.trim();
    if (id === '') throw new Error('表情资源不存在');
    const cached = this.assets.get(id);
    if (cached) return cached;
    const generation = this.assets.generation;
    const data = await this.request('get', `${ApiPaths.appEmojiAsset}/${encodeURIComponent(id)}`, '加载表情资源失败');
    if (!isPlainObject(data)) throw new Error('表情资源格式异常');
    const asset = normalizeStickerAsset(data);
    this.assets.storeIf(generation, id, asset);
    return asset;
  }

  // ---- writes ----

  async purchasePack(packId: string): Promise<void> {
    const id = this.requirePackId(packId);
    await this.request('post', `${ApiPaths.appEmojiPurchasePack}/${encodeURIComponent(id)}/purchase`, '购买表情包失败');
    this.invalidateTabs(true);
    this.invalidatePackLists();
    this.invalidatePackStickers(id);
  }

  async addPanelPack(packId: string): Promise<void> {
    const id = this.requirePackId(packId);
    await this.request('post', `${ApiPaths.appEmojiMyPanelPacks}/${encodeURIComponent(id)}`, '添加到面板失败');
    this.invalidateTabs(true);
    this.invalidatePackLists();
  }

  async removePanelPack(packId: string): Promise<void> {
    const id = this.requirePackId(packId);
    await this.request('delete', `${ApiPaths.appEmojiMyPanelPacks}/${encodeURIComponent(id)}`, '移出面板失败');
    this.invalidateTabs(true);
    this.invalidatePackLists();
  }

  // ---- cache control ----

  clearPersistentCache(): void {
    this.invalidateTabs(false);
    this.invalidateFavorites(false);
    this.invalidatePackLists();
    this.invalidatePackStickers();
    this.assets.invalidate();
    this.tabsVersion.value += 1;
    this.favoritesVersion.value += 1;
  }

  invalidateAll(): void {
    for (const cache of [this.tabs, this.favorites, this.storePacks, this.panelPacks, this.packStickers, this.packDetails, this.assets]) {
      cache.invalidate();
    }
    this.tabsVersion.value += 1;
    this.favoritesVersion.value += 1;
  }

  // ---- internals ----

  private requirePackId(packId: string): string {
    const id = packId.trim();
    if (id === '') throw new Error('表情包不存在');
    return id;
  }

  private async request(method: 'get' | 'post' | 'delete', path: string, fallback: string): Promise<unknown> {
    const response = await this.deps.http[method](path);
    return checkEmojiEnvelope(response?.data, fallback);
  }

  private async readList<T>(spec: ListCacheSpec<T>, path: string, normalize: (record: JsonRecord) => T, fallback: string): Promise<T[]> {
    const cached = spec.memory.get(WHOLE);
    if (cached) return cached;
    const generation = spec.memory.generation;
    const stored = this.readStoredList(spec.dataKey, spec.timeKey, spec.lifetimeMs);
    if (stored !== null) {
      const list = normalizeList(stored, normalize);
      spec.memory.storeIf(generation, WHOLE, list);
      return list;
    }
    const data = await this.request('get', path, fallback);
    const list = normalizeList(data, normalize);
    if (spec.memory.storeIf(generation, WHOLE, list)) this.writeStoredList(spec.dataKey, spec.timeKey, data ?? []);
    return list;
  }

  /** The parsed data of a fresh key/value entry; null for a stale, missing or unparsable one. */
  private readStoredList(dataKey: string, timeKey: string, lifetimeMs: number): unknown {
    const writtenAt = Number.parseInt(this.deps.storage.get(timeKey) ?? '', 10) || 0;
    if (writtenAt <= 0 || this.deps.now() - writtenAt > lifetimeMs) return null;
    const text = this.deps.storage.get(dataKey);
    if (text === null) return null;
    try {
      return JSON.parse(text) as unknown;
    } catch {
      return null;
    }
  }

  private writeStoredList(dataKey: string, timeKey: string, data: unknown): void {
    this.deps.storage.set(dataKey, JSON.stringify(data));
    this.deps.storage.set(timeKey, String(this.deps.now()));
  }

  private removeStored(dataKey: string, timeKey: string): void {
    this.deps.storage.remove(dataKey);
    this.deps.storage.remove(timeKey);
  }

  private invalidateTabs(count: boolean): void {
    const user = this.cacheUser();
    this.tabs.invalidate();
    this.removeStored(`${StorageKeys.emojiTabsCache}_${user}`, `${StorageKeys.emojiTabsCacheAt}_${user}`);
    if (count) this.tabsVersion.value += 1;
  }

  private invalidateFavorites(count: boolean): void {
    const user = this.cacheUser();
    this.favorites.invalidate();
    this.removeStored(`${StorageKeys.emojiFavoritesCache}_${user}`, `${StorageKeys.emojiFavoritesCacheAt}_${user}`);
    if (count) this.favoritesVersion.value += 1;
  }

  private invalidatePackLists(): void {
    const user = this.cacheUser();
    this.storePacks.invalidate();
    this.panelPacks.invalidate();
    this.removeStored(`${StorageKeys.emojiMyPanelPacksCache}_${user}`, `${StorageKeys.emojiMyPanelPacksCacheAt}_${user}`);
  }

  private invalidatePackStickers(packId?: string): void {
    const user = this.cacheUser();
    this.packStickers.invalidate(packId);
    this.packDetails.invalidate(packId);
    if (packId !== undefined) {
      this.removeStored(`${StorageKeys.emojiPackCachePrefix}${packId}_${user}`, `${StorageKeys.emojiPackCacheAtPrefix}${packId}_${user}`);
      return;
    }
    for (const key of this.deps.storage.keys()) {
      if (isPackCacheKeyOf(key, user)) this.deps.storage.remove(key);
    }
  }
}

/**
 * A pack's data or time key of exactly this user. Pack ids are one segment without "_", so a key
 * of user "a_u1" is not taken for one of user "u1".
 */
function isPackCacheKeyOf(key: string, user: string): boolean {
  for (const prefix of [StorageKeys.emojiPackCacheAtPrefix, StorageKeys.emojiPackCachePrefix]) {
    if (!key.startsWith(prefix)) continue;
    const packId = key.slice(prefix.length, key.length - user.length - 1);
    if (key.endsWith(`_${user}`) && packId !== '' && !packId.includes('_')) return true;
  }
  return false;
}

export const EmojiApi = new EmojiApiService({ http: ApiClient, storage: StorageKv, now: () => Date.now() });

/** Grow when the panel's tabs or favourites must be loaded again. */
export const emojiTabsVersion = EmojiApi.tabsVersion;
export const emojiFavoritesVersion = EmojiApi.favoritesVersion;
