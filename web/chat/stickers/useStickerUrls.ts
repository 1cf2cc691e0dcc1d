import { computed, shallowRef, watch, type InjectionKey, type Ref, type ShallowRef } from 'vue';
import type { ChatMessage } from '../../chat-service';
import { EmojiAssetCache, type EmojiAssetCacheService } from './emojiAssetCache';

type StickerFields = Pick<ChatMessage, 'stickerPackId' | 'stickerAssetId' | 'stickerUrl'>;

export type ResolvedStickerUrls = Readonly<Record<string, string>>;

/** Given by the message list to its sticker bubbles: a bubble whose picture failed to draw reports it here. */
export const DROP_BROKEN_STICKER_KEY: InjectionKey<(message: StickerFields) => void> = Symbol('drop-broken-sticker');

function stickerListKey(messages: readonly StickerFields[]): string {
  return messages.map((message) => [message.stickerPackId, message.stickerAssetId, message.stickerUrl].map((part) => (part ?? '').trim()).join(':')).join(',');
}

/** Addresses of the stickers of the open conversation, by asset id, filled as the cache answers. */
export function useStickerUrls(
  messages: Ref<readonly StickerFields[]>,
  cache: EmojiAssetCacheService = EmojiAssetCache,
): { resolvedStickerUrls: ShallowRef<ResolvedStickerUrls>; dropBrokenSticker: (message: StickerFields) => void } {
  const resolvedStickerUrls = shallowRef<ResolvedStickerUrls>({});
  const asked = new Set<string>();
  /** Assets whose local picture failed to draw: shown from their remote address for this view's life. */
  const broken = new Set<string>();

  /** A local picture that does not draw: its entry goes, and the bubble takes the remote address once. */
  function dropBrokenSticker(message: StickerFields): void {
    const assetId = (message.stickerAssetId ?? '').trim();
    const remoteUrl = (message.stickerUrl ?? '').trim();
    if (assetId === '' || broken.has(assetId)) return;
    broken.add(assetId);
    cache.forgetLocalAsset({ packId: message.stickerPackId, assetId });
    const { [assetId]: _dropped, ...rest } = resolvedStickerUrls.value;
    resolvedStickerUrls.value = remoteUrl === '' ? rest : { ...rest, [assetId]: remoteUrl };
  }

  function resolveNew(): void {
    for (const message of messages.value) {
      const assetId = (message.stickerAssetId ?? '').trim();
      if (assetId === '' || asked.has(assetId) || broken.has(assetId) || resolvedStickerUrls.value[assetId]) continue;
      asked.add(assetId);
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
          if (url !== '' && resolvedStickerUrls.value[assetId] !== url) {
            resolvedStickerUrls.value = { ...resolvedStickerUrls.value, [assetId]: url };
          }
        })
        .catch(() => undefined)
        .finally(() => asked.delete(assetId));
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
  if (assetId !== '' && resolved[assetId]) return resolved[assetId]!;
  if (assetId !== '' && cache.isSupported()) return '';
  return (message.stickerUrl ?? '').trim();
}
