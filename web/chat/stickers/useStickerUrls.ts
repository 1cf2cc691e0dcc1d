import { computed, shallowRef, watch, type InjectionKey, type Ref, type ShallowRef } from 'vue';
import type { ChatMessage } from '../../chat-service';
import { EmojiAssetCache, type EmojiAssetCacheService } from './emojiAssetCache';

type StickerFields = Pick<ChatMessage, 'stickerPackId' | 'stickerAssetId' | 'stickerUrl'>;

/** The addresses the stickers draw, by `stickerKey`. */
export type ResolvedStickerUrls = Readonly<Record<string, string>>;

/**
 * A sticker's pack, asset and address together: an asset the emoji service does not know shows
 * from its message's own address, and another message naming the same asset with an address of its
 * own must not draw that picture in its place.
 */
export function stickerKey(message: StickerFields): string {
  return [message.stickerPackId, message.stickerAssetId, message.stickerUrl].map((part) => (part ?? '').trim()).join('\n');
}

/** Given by the message list to its sticker bubbles: a bubble whose picture failed to draw reports it here. */
export const DROP_BROKEN_STICKER_KEY: InjectionKey<(message: StickerFields) => void> = Symbol('drop-broken-sticker');

function stickerListKey(messages: readonly StickerFields[]): string {
  return messages.map(stickerKey).join('\n\n');
}

/** Addresses of the stickers of the open conversation, by `stickerKey`, filled as the cache answers. */
export function useStickerUrls(
  messages: Ref<readonly StickerFields[]>,
  cache: EmojiAssetCacheService = EmojiAssetCache,
): { resolvedStickerUrls: ShallowRef<ResolvedStickerUrls>; dropBrokenSticker: (message: StickerFields) => void } {
  const resolvedStickerUrls = shallowRef<ResolvedStickerUrls>({});
  const asked = new Set<string>();
  /** Stickers whose local picture failed to draw: shown from their remote address for this view's life. */
  const broken = new Set<string>();

  /** A local picture that does not draw: its entry goes, and the bubble takes the remote address once. */
  function dropBrokenSticker(message: StickerFields): void {
    const assetId = (message.stickerAssetId ?? '').trim();
    const remoteUrl = (message.stickerUrl ?? '').trim();
    const key = stickerKey(message);
    if (assetId === '' || broken.has(key)) return;
    broken.add(key);
    cache.forgetLocalAsset({ packId: message.stickerPackId, assetId });
    const { [key]: _dropped, ...rest } = resolvedStickerUrls.value;
    resolvedStickerUrls.value = remoteUrl === '' ? rest : { ...rest, [key]: remoteUrl };
  }

  function resolveNew(): void {
    for (const message of messages.value) {
      const assetId = (message.stickerAssetId ?? '').trim();
      const key = stickerKey(message);
      if (assetId === '' || asked.has(key) || broken.has(key) || resolvedStickerUrls.value[key]) continue;
      asked.add(key);
      cache
        .resolveStickerAsset({
          packId: message.stickerPackId,
          assetId,
          remoteUrl: message.stickerUrl,
          prefetch: true,
          fromMessage: true,
          debugLabel: '聊天贴纸资源',
        })
        .then((url) => {
          if (url !== '' && resolvedStickerUrls.value[key] !== url) {
            resolvedStickerUrls.value = { ...resolvedStickerUrls.value, [key]: url };
          }
        })
        .catch(() => undefined)
        .finally(() => asked.delete(key));
    }
  }

  watch(computed(() => stickerListKey(messages.value)), resolveNew, { immediate: true });
  return { resolvedStickerUrls, dropBrokenSticker };
}

/** The address a sticker bubble draws for a message. */
export function resolveStickerDisplayUrl(
  message: StickerFields,
  resolved: ResolvedStickerUrls,
  cache: Pick<EmojiAssetCacheService, 'isSupported'> = EmojiAssetCache,
): string {
  const assetId = (message.stickerAssetId ?? '').trim();
  const key = stickerKey(message);
  if (assetId !== '' && resolved[key]) return resolved[key]!;
  if (assetId !== '' && cache.isSupported()) return '';
  return (message.stickerUrl ?? '').trim();
}
