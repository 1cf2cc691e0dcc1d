import { ref } from 'vue';
import type { StorageKvStore } from '../../shell/storage/storageKv';
import type { ToastQueue } from '../../shell/widgets/toast';
import { EMPTY_EMOJI_CACHE_STATS, type EmojiCacheStatsView } from '../../chat/stickers/emojiAssetTypes';
import { thrownTextOr } from '../../shell/errorText';

/** Not in the key table: the storage section alone keeps it. */
export const EMOJI_CACHE_LAST_CLEARED_KEY = 'emoji_cache_last_cleared_at';
export const EMOJI_CACHE_MIN_LOADING_MS = 2000;

export interface EmojiCacheOps {
  getEmojiCacheStats(): Promise<EmojiCacheStatsView>;
  clearEmojiCache(): Promise<EmojiCacheStatsView>;
  /** Drops the page's own blob addresses and lookups of cached stickers. */
  clearMemoryCache(): void;
  /** Removes the stored sticker lists, so that the sticker panel loads them again. */
  clearPersistentCache(): void;
}

export interface EmojiCacheSettingsDeps {
  cache: EmojiCacheOps;
  storage: Pick<StorageKvStore, 'get' | 'set'>;
  toast: Pick<ToastQueue, 'error' | 'success'>;
  now: () => number;
  wait: (ms: number) => Promise<void>;
}

export function formatByteSize(n: number): string {
  if (!Number.isFinite(n) || n <= 0) return '0 B';
  const kb = 1024;
  const mb = kb * 1024;
  const gb = mb * 1024;
  if (n < kb) return `${n} B`;
  if (n < mb) return `${(n / kb).toFixed(n >= 10 * kb ? 0 : 1)} KB`;
  if (n < gb) return `${(n / mb).toFixed(n >= 10 * mb ? 0 : 1)} MB`;
  return `${(n / gb).toFixed(1)} GB`;
}

const two = (value: number) => String(value).padStart(2, '0');

/** Local time as year-month-day hour:minute; "尚未清理" for nothing or a text that is no time. */
export function formatLastCleared(text: string): string {
  const trimmed = text.trim();
  const time = trimmed === '' ? Number.NaN : Date.parse(trimmed);
  if (Number.isNaN(time)) return '尚未清理';
  const date = new Date(time);
  return `${String(date.getFullYear()).padStart(4, '0')}-${two(date.getMonth() + 1)}-${two(date.getDate())} ${two(date.getHours())}:${two(date.getMinutes())}`;
}

export function useEmojiCacheSettings(deps: EmojiCacheSettingsDeps) {
  const figures = ref<EmojiCacheStatsView>({ ...EMPTY_EMOJI_CACHE_STATS });
  const loaded = ref(false);
  const loading = ref(false);
  const clearing = ref(false);
  const lastClearedAt = ref('');

  function readLastCleared(): void {
    lastClearedAt.value = (deps.storage.get(EMOJI_CACHE_LAST_CLEARED_KEY) ?? '').trim();
  }

  async function load(): Promise<void> {
    if (loading.value) return;
    loading.value = true;
    const started = deps.now();
    try {
      figures.value = await deps.cache.getEmojiCacheStats();
      loaded.value = true;
    } catch (error) {
      deps.toast.error(thrownTextOr(error, '读取表情缓存失败'));
    }
    const rest = EMOJI_CACHE_MIN_LOADING_MS - (deps.now() - started);
    if (rest > 0) await deps.wait(rest);
    loading.value = false;
  }

  async function clear(): Promise<void> {
    if (clearing.value) return;
    clearing.value = true;
    try {
      figures.value = await deps.cache.clearEmojiCache();
      deps.cache.clearMemoryCache();
      deps.cache.clearPersistentCache();
      const at = new Date(deps.now()).toISOString();
      lastClearedAt.value = at;
      deps.storage.set(EMOJI_CACHE_LAST_CLEARED_KEY, at);
      deps.toast.success('表情缓存已清理');
    } catch (error) {
      deps.toast.error(thrownTextOr(error, '清理表情缓存失败'));
    } finally {
      clearing.value = false;
    }
  }

  return { figures, loaded, loading, clearing, lastClearedAt, readLastCleared, load, clear };
}

export type EmojiCacheSettings = ReturnType<typeof useEmojiCacheSettings>;
