export interface EmojiAssetRequest {
  packId?: string;
  assetId: string;
  remoteUrl?: string;
  hash?: string;
  assetType?: string;
  /** Answer the native PNG preview instead of the file itself (grids of stickers). */
  preferPreview?: boolean;
  /** Default true: start a background download when the asset is not cached. */
  prefetch?: boolean;
  /** Never ask the server for a missing address, hash or type. */
  skipRemoteMetaLookup?: boolean;
  /**
   * The address came from a chat message, a peer's or one of the user's own. The emoji service's
   * own record of the asset wins over it, so that no sender can put another file into the shared
   * cache under a known asset id.
   */
  fromMessage?: boolean;
  debugLabel?: string;
}

export interface CachedEmojiAsset {
  filePath: string;
  previewFilePath: string | null;
}

export interface EmojiCacheStats {
  rootDir: string;
  totalBytes: number;
  assetCount: number;
  packCount: number;
}

export interface EmojiCacheStatsView extends EmojiCacheStats {
  supported: boolean;
}

export const EMPTY_EMOJI_CACHE_STATS: EmojiCacheStatsView = Object.freeze({
  rootDir: '',
  totalBytes: 0,
  assetCount: 0,
  packCount: 0,
  supported: false,
});

const MIME_BY_EXTENSION: Record<string, string> = {
  webp: 'image/webp',
  png: 'image/png',
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  gif: 'image/gif',
  svg: 'image/svg+xml',
};

export function mimeTypeOfPath(path: string): string {
  const match = /\.([^./\\]+)$/.exec(path);
  return (match && MIME_BY_EXTENSION[match[1]!.toLowerCase()]) || 'application/octet-stream';
}

export function cachedAssetPath(record: CachedEmojiAsset | null | undefined, preferPreview: boolean): string {
  if (!record) return '';
  const preview = (record.previewFilePath ?? '').trim();
  if (preferPreview && preview !== '') return preview;
  return (record.filePath ?? '').trim();
}
