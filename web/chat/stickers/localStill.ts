import type { EmojiAssetCacheService } from './emojiAssetCache';
import type { EmojiAssetRequest } from './emojiAssetTypes';

export type LocalStillCache = Pick<EmojiAssetCacheService, 'resolveStickerAsset' | 'prefetchStickerAsset'>;

/**
 * The local picture of a sticker in a grid: what the cache already holds, else what a download
 * brings; "" while only the remote address is known. `current` drops a superseded answer.
 */
export async function localStickerPicture(cache: LocalStillCache, request: EmojiAssetRequest, current: () => boolean = () => true): Promise<string> {
  const remote = (request.remoteUrl ?? '').trim();
  const local = (url: string) => (current() && url !== '' && url !== remote ? url : '');
  const cached = local(await cache.resolveStickerAsset({ ...request, prefetch: false }));
  if (cached !== '' || !current()) return cached;
  return local(await cache.prefetchStickerAsset(request));
}
