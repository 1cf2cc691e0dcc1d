import type { NativeInvoke } from '../shell/native/invokeNative';
import type { StorageKvStore } from '../shell/storage/storageKv';
import { StorageKeys } from '../shell/storage/storageKeys';

export interface EmojiCacheFigures {
  rootDir: string;
  totalBytes: number;
  assetCount: number;
  packCount: number;
  supported: boolean;
}

export function unsupportedEmojiCacheFigures(): EmojiCacheFigures {
  return { rootDir: '', totalBytes: 0, assetCount: 0, packCount: 0, supported: false };
}

function count(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : 0;
}

export interface EmojiCacheFigureDeps {
  desktop: () => boolean;
  invoke: NativeInvoke;
  storage: Pick<StorageKvStore, 'get'>;
}

/** The desktop sticker cache's figures, read and cleared through the native commands. */
export function createEmojiCacheFigures(deps: EmojiCacheFigureDeps) {
  function currentUserId(): string {
    return (deps.storage.get(StorageKeys.activeUserId) ?? '').trim() || (deps.storage.get(StorageKeys.imUserId) ?? '').trim() || 'guest';
  }

  async function ask(command: string): Promise<EmojiCacheFigures> {
    if (!deps.desktop()) return unsupportedEmojiCacheFigures();
    const answer = (await deps.invoke(command, { userId: currentUserId() })) as Record<string, unknown> | null;
    return {
      rootDir: typeof answer?.['rootDir'] === 'string' ? answer['rootDir'] : '',
      totalBytes: count(answer?.['totalBytes']),
      assetCount: count(answer?.['assetCount']),
      packCount: count(answer?.['packCount']),
      supported: true,
    };
  }

  return {
    getEmojiCacheStats: () => ask('get_emoji_cache_stats'),
    clearEmojiCache: () => ask('clear_emoji_cache'),
  };
}

