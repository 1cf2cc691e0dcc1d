import { fs, invoke } from '../../shell/bridge';
import { AppConfig } from '../../shell/config/appConfig';
import { detectPlatform } from '../../shell/platform/platform';
import { StorageKv } from '../../shell/storage/storageKv';
import { createUserChangeWatch, emojiCacheUser, type KeyValueReader } from './cacheUser';
import { DownloadSlots } from './downloadSlots';
import { EmojiApi } from './emojiApi';
import {
  cachedAssetPath,
  EMPTY_EMOJI_CACHE_STATS,
  mimeTypeOfPath,
  type CachedEmojiAsset,
  type EmojiAssetRequest,
  type EmojiCacheStats,
  type EmojiCacheStatsView,
} from './emojiAssetTypes';
import type { StickerAsset } from './emojiRecords';
import { releaseAllStickerStills } from './stickerStill';

export const MAX_CONCURRENT_EMOJI_DOWNLOADS = 2;
const DEFAULT_PACK_KEY = '__default__';

export interface EmojiAssetCacheDeps {
  isSupported: () => boolean;
  invoke: (command: string, args: Record<string, unknown>) => Promise<unknown>;
  readFile: (path: string) => Promise<Uint8Array>;
  createObjectUrl: (blob: Blob) => string;
  revokeObjectUrl: (url: string) => void;
  storage: KeyValueReader;
  fetchAsset: (assetId: string) => Promise<StickerAsset>;
  /** The cache forgot its addresses: the stills that the page made go with them. */
  releasePageStills: () => void;
  log: (line: string) => void;
}

interface CleanRequest {
  packId: string;
  assetId: string;
  remoteUrl: string;
  hash: string;
  assetType: string;
  preferPreview: boolean;
  prefetch: boolean;
  skipRemoteMetaLookup: boolean;
  fromMessage: boolean;
  debugLabel: string;
}

function cleanRequest(request: EmojiAssetRequest): CleanRequest {
  return {
    packId: (request.packId ?? '').trim(),
    assetId: (request.assetId ?? '').trim(),
    remoteUrl: (request.remoteUrl ?? '').trim(),
    hash: (request.hash ?? '').trim(),
    assetType: (request.assetType ?? '').trim(),
    preferPreview: request.preferPreview === true,
    prefetch: request.prefetch !== false,
    skipRemoteMetaLookup: request.skipRemoteMetaLookup === true,
    fromMessage: request.fromMessage === true,
    debugLabel: (request.debugLabel ?? '').trim() || '表情资源',
  };
}

export function assetMemoryKey(request: Pick<CleanRequest, 'packId' | 'assetId' | 'preferPreview'>): string {
  return `${request.packId || DEFAULT_PACK_KEY}::${request.assetId}::${request.preferPreview ? 'preview' : 'original'}`;
}

export function describeEmojiAsset(request: CleanRequest): string {
  const url = request.remoteUrl ? ` url=${request.remoteUrl}` : '';
  return `${request.debugLabel} packId=${request.packId || DEFAULT_PACK_KEY} assetId=${request.assetId || '__empty__'}${url}`;
}

function errorText(error: unknown): string {
  if (typeof error === 'string' && error !== '') return error;
  if (error instanceof Error && error.message !== '') return error.message;
  return 'unknown error';
}

function nullWhenEmpty(text: string): string | null {
  return text === '' ? null : text;
}

export class EmojiAssetCacheService {
  private readonly memory = new Map<string, string>();
  /** Bumped by every clearing: a lookup or download that began earlier does not store its address. */
  private generation = 0;
  private readonly lookups = new Map<string, Promise<string>>();
  private readonly downloads = new Map<string, Promise<string>>();
  private readonly slots = new DownloadSlots(MAX_CONCURRENT_EMOJI_DOWNLOADS);
  private readonly cacheUser: () => string;

  constructor(private readonly deps: EmojiAssetCacheDeps) {
    this.cacheUser = createUserChangeWatch(
      () => emojiCacheUser(deps.storage),
      () => this.clearMemoryCache(),
    );
  }

  isSupported(): boolean {
    return this.deps.isSupported();
  }

  get runningDownloads(): number {
    return this.slots.active;
  }

  get queuedDownloads(): number {
    return this.slots.waiting;
  }

  async resolveStickerAsset(input: EmojiAssetRequest): Promise<string> {
    const request = cleanRequest(input);
    const supported = this.isSupported();
    if (supported) this.log('1检测到表情包资源', describeEmojiAsset(request));
    if (request.assetId === '') return request.remoteUrl;
    const user = this.cacheUser();
    if (supported) this.log('2尝试读取本地缓存', describeEmojiAsset(request));
    const local = await this.resolveLocalAsset(user, request);
    if (local !== '') {
      this.log('4开始加载本地资源', describeEmojiAsset(request));
      return local;
    }
    const complete = await this.enrichAssetRequest(request);
    if (complete.remoteUrl === '') return '';
    if (complete.prefetch && supported) this.downloadAsset(user, complete).catch(() => undefined);
    return complete.remoteUrl;
  }

  async prefetchStickerAsset(input: EmojiAssetRequest): Promise<string> {
    const user = this.cacheUser();
    const complete = await this.enrichAssetRequest(cleanRequest(input));
    return this.downloadAsset(user, complete);
  }

  async getEmojiCacheStats(): Promise<EmojiCacheStatsView> {
    if (!this.isSupported()) return { ...EMPTY_EMOJI_CACHE_STATS };
    const stats = (await this.deps.invoke('get_emoji_cache_stats', { userId: this.cacheUser() })) as EmojiCacheStats;
    return { ...stats, supported: true };
  }

  async clearEmojiCache(): Promise<EmojiCacheStatsView> {
    if (!this.isSupported()) return { ...EMPTY_EMOJI_CACHE_STATS };
    const stats = (await this.deps.invoke('clear_emoji_cache', { userId: this.cacheUser() })) as EmojiCacheStats;
    this.forgetAddresses();
    this.lookups.clear();
    this.downloads.clear();
    return { ...stats, supported: true };
  }

  /**
   * Forgets what a picture that failed to draw was read from, so that the next look-up asks the
   * disk again (which takes a damaged file as a miss and fetches it anew).
   */
  forgetLocalAsset(input: Pick<EmojiAssetRequest, 'packId' | 'assetId'>): void {
    const request = cleanRequest(input);
    for (const preferPreview of [false, true]) {
      const key = assetMemoryKey({ ...request, preferPreview });
      const url = this.memory.get(key);
      if (url === undefined) continue;
      this.memory.delete(key);
      this.revoke(url);
    }
  }

  /** Forgets every address; downloads still waiting for a slot settle with their remote address. */
  clearMemoryCache(): void {
    this.forgetAddresses();
    this.slots.dropQueued();
  }

  // ---- internals ----

  private log(stage: string, detail: string): void {
    this.deps.log(`[emoji-cache] ${stage} ${detail}`);
  }

  private forgetAddresses(): void {
    this.generation += 1;
    for (const url of this.memory.values()) this.revoke(url);
    this.memory.clear();
    this.deps.releasePageStills();
  }

  private revoke(url: string): void {
    if (url.startsWith('blob:')) this.deps.revokeObjectUrl(url);
  }

  private remember(generation: number, key: string, url: string): void {
    if (generation !== this.generation) return;
    const previous = this.memory.get(key);
    if (previous !== undefined && previous !== url) this.revoke(previous);
    this.memory.set(key, url);
  }

  private async readLocalAssetUrl(path: string): Promise<string> {
    const bytes = await this.deps.readFile(path);
    return this.deps.createObjectUrl(new Blob([bytes as BlobPart], { type: mimeTypeOfPath(path) }));
  }

  private resolveLocalAsset(user: string, request: CleanRequest): Promise<string> {
    if (!this.isSupported()) return Promise.resolve('');
    const key = assetMemoryKey(request);
    const hit = this.memory.get(key);
    if (hit !== undefined) {
      this.log('3本地缓存有效', `memory ${key}`);
      return Promise.resolve(hit);
    }
    const flightKey = `resolve:${key}`;
    const running = this.lookups.get(flightKey);
    if (running) return running;
    const generation = this.generation;
    const lookup = this.lookUpOnDisk(user, request, key, generation).finally(() => {
      if (this.lookups.get(flightKey) === lookup) this.lookups.delete(flightKey);
    });
    this.lookups.set(flightKey, lookup);
    return lookup;
  }

  private async lookUpOnDisk(user: string, request: CleanRequest, key: string, generation: number): Promise<string> {
    const record = (await this.deps
      .invoke('resolve_cached_emoji_asset', { userId: user, packId: nullWhenEmpty(request.packId), assetId: request.assetId })
      .catch(() => null)) as CachedEmojiAsset | null;
    const path = cachedAssetPath(record, request.preferPreview);
    if (path === '') {
      this.log('3本地缓存无效', `disk ${key}`);
      return '';
    }
    let url: string;
    try {
      url = await this.readLocalAssetUrl(path);
    } catch (error) {
      this.log('3本地缓存无效', `disk ${key} reason=${errorText(error)}`);
      return '';
    }
    this.log('3本地缓存有效', `disk ${key} path=${path}`);
    this.remember(generation, key, url);
    return url;
  }

  private async enrichAssetRequest(request: CleanRequest): Promise<CleanRequest> {
    if (request.fromMessage) return this.withServerRecord(request);
    const complete = request.remoteUrl !== '' && request.hash !== '' && request.assetType !== '';
    if (request.skipRemoteMetaLookup || complete || request.assetId === '') return { ...request };
    try {
      const asset = await this.deps.fetchAsset(request.assetId);
      return {
        ...request,
        remoteUrl: request.remoteUrl || asset.url,
        hash: request.hash || asset.fileHash,
        assetType: request.assetType || asset.assetType,
      };
    } catch {
      return { ...request };
    }
  }

  /**
   * A sticker of a message: the emoji service's address and hash when it knows the asset. Else
   * the message's address alone, shown but never stored: the disk cache is shared by every
   * conversation and the panel, and the message's ids may name a real asset's key (ids are
   * sanitised into keys, so "a1." stores where "a1" does), whose later lookups would find it.
   */
  private async withServerRecord(request: CleanRequest): Promise<CleanRequest> {
    const fallback = { ...request, hash: '', prefetch: false };
    if (request.assetId === '') return fallback;
    try {
      const asset = await this.deps.fetchAsset(request.assetId);
      if (asset.url === '') return fallback;
      return { ...request, remoteUrl: asset.url, hash: asset.fileHash, assetType: asset.assetType || request.assetType };
    } catch {
      return fallback;
    }
  }

  private downloadAsset(user: string, request: CleanRequest): Promise<string> {
    const remote = request.remoteUrl;
    if (!this.isSupported() || request.assetId === '' || remote === '') return Promise.resolve(remote);
    const key = assetMemoryKey(request);
    const hit = this.memory.get(key);
    if (hit !== undefined) {
      this.log('3本地缓存有效', `memory ${key}`);
      return Promise.resolve(hit);
    }
    this.log('4开始加载远程资源', describeEmojiAsset(request));
    const flightKey = `prefetch:${key}::${request.hash}::${remote}`;
    const running = this.downloads.get(flightKey);
    if (running) return running;
    const generation = this.generation;
    const download = this.slots
      .run(() => this.storeDownload(user, request, key, generation), () => remote)
      .finally(() => {
        if (this.downloads.get(flightKey) === download) this.downloads.delete(flightKey);
      });
    this.downloads.set(flightKey, download);
    return download;
  }

  private async storeDownload(user: string, request: CleanRequest, key: string, generation: number): Promise<string> {
    const record = (await this.deps.invoke('cache_emoji_asset', {
      userId: user,
      packId: nullWhenEmpty(request.packId),
      assetId: request.assetId,
      remoteUrl: request.remoteUrl,
      hash: nullWhenEmpty(request.hash),
      assetType: nullWhenEmpty(request.assetType),
    })) as CachedEmojiAsset | null;
    const path = cachedAssetPath(record, request.preferPreview);
    if (path === '') return request.remoteUrl;
    const url = await this.readLocalAssetUrl(path);
    this.remember(generation, key, url);
    return url;
  }
}

function desktopCacheSupported(): boolean {
  const platform = detectPlatform();
  return (platform === 'windows' || platform === 'macos') && AppConfig.enableDesktopEmojiLocalCache;
}

export const EmojiAssetCache = new EmojiAssetCacheService({
  isSupported: desktopCacheSupported,
  invoke: (command, args) => invoke(command, args),
  readFile: (path) => fs.readFile(path),
  createObjectUrl: (blob) => URL.createObjectURL(blob),
  revokeObjectUrl: (url) => URL.revokeObjectURL(url),
  storage: StorageKv,
  fetchAsset: (assetId) => EmojiApi.fetchAsset(assetId),
  releasePageStills: releaseAllStickerStills,
  log: (line) => console.info(line),
});
