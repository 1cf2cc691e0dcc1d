import { computed, ref, shallowRef } from 'vue';
import type { EmojiApiService } from './emojiApi';
import type { EmojiAssetCacheService } from './emojiAssetCache';
import type { StickerAsset, StickerPack, StickerPackDetail } from './emojiRecords';
import { localStickerPicture } from './localStill';
import { runInBatches } from './previewBatches';
import { packAction, packCoverAddress, packsOfSection, type StoreSection } from './stickerStoreRules';
import { errorMessageOr } from '../../shell/errorText';

export const STICKER_REVEAL_STEP = 18;
export const STICKER_REVEAL_GAP_MS = 48;
const PREVIEW_BATCH_SIZE = 6;

export type StickerStoreApi = Pick<EmojiApiService, 'fetchStorePacks' | 'fetchPackDetail' | 'purchasePack' | 'addPanelPack' | 'removePanelPack' | 'invalidateAll'>;
export type StickerStoreCache = Pick<EmojiAssetCacheService, 'isSupported' | 'resolveStickerAsset' | 'prefetchStickerAsset'>;

/** The sticker store page: the pack list per section, the selected pack's detail, actions and local pictures. */
export function useStickerStore(api: StickerStoreApi, cache: StickerStoreCache) {
  const section = ref<StoreSection>('store');
  const packs = shallowRef<StickerPack[]>([]);
  const listLoading = ref(false);
  const listError = ref('');
  const selectedId = ref('');
  const detail = shallowRef<StickerPackDetail | null>(null);
  const detailLoading = ref(false);
  const detailError = ref('');
  const busyId = ref('');
  const shownCount = ref(STICKER_REVEAL_STEP);
  const covers = ref<Record<string, string>>({});
  const previews = ref<Record<string, string>>({});
  // Where the native cache gave nothing, the remote addresses stay in use: covers as they are, stills made in the page.
  const remoteCovers = ref<Record<string, true>>({});
  const pageStills = ref<Record<string, true>>({});
  let listGeneration = 0;
  let detailGeneration = 0;

  const sectionPacks = computed(() => packsOfSection(packs.value, section.value));
  const shownStickers = computed(() => (detail.value?.stickers ?? []).slice(0, Math.max(STICKER_REVEAL_STEP, shownCount.value)));

  function clearDetail(): void {
    detailGeneration += 1;
    selectedId.value = '';
    detail.value = null;
    detailError.value = '';
    detailLoading.value = false;
    shownCount.value = STICKER_REVEAL_STEP;
  }

  function resolveCover(pack: StickerPack): void {
    const address = packCoverAddress(pack);
    if (!cache.isSupported() || pack.id === '' || address === '' || covers.value[pack.id]) return;
    const request = {
      packId: pack.id,
      assetId: `pack-cover:${pack.id || '__default__'}`,
      remoteUrl: address,
      preferPreview: true,
      skipRemoteMetaLookup: true,
      debugLabel: '表情包封面资源',
    };
    const take = (url: string) => {
      if (url === '' || url === address) return false;
      covers.value = { ...covers.value, [pack.id]: url };
      return true;
    };
    const answers = [cache.resolveStickerAsset({ ...request, prefetch: false }), cache.prefetchStickerAsset(request)].map((answer) => answer.then(take, () => false));
    void Promise.all(answers).then((taken) => {
      if (!taken.includes(true)) remoteCovers.value = { ...remoteCovers.value, [pack.id]: true };
    });
  }

  function resolvePreviews(packId: string, stickers: readonly StickerAsset[]): void {
    if (!cache.isSupported()) return;
    const generation = detailGeneration;
    const current = () => generation === detailGeneration;
    runInBatches(
      stickers,
      PREVIEW_BATCH_SIZE,
      async (sticker) => {
        if (sticker.id === '' || previews.value[sticker.id]) return;
        const request = { packId, assetId: sticker.id, remoteUrl: sticker.url, hash: sticker.fileHash, assetType: sticker.assetType, preferPreview: true, debugLabel: '表情包贴纸资源' };
        const url = await localStickerPicture(cache, request, current).catch(() => '');
        if (!current()) return;
        if (url !== '') previews.value = { ...previews.value, [sticker.id]: url };
        else pageStills.value = { ...pageStills.value, [sticker.id]: true };
      },
      current,
    );
  }

  function reveal(generation: number, packId: string): void {
    const total = detail.value?.stickers.length ?? 0;
    if (generation !== detailGeneration || shownCount.value >= total) return;
    setTimeout(() => {
      if (generation !== detailGeneration) return;
      const from = shownCount.value;
      shownCount.value = Math.min(total, from + STICKER_REVEAL_STEP);
      resolvePreviews(packId, (detail.value?.stickers ?? []).slice(from, shownCount.value));
      reveal(generation, packId);
    }, STICKER_REVEAL_GAP_MS);
  }

  async function selectPack(packId: string): Promise<void> {
    if (packId === '') {
      clearDetail();
      return;
    }
    detailGeneration += 1;
    const generation = detailGeneration;
    selectedId.value = packId;
    detailLoading.value = true;
    detailError.value = '';
    try {
      const loaded = await api.fetchPackDetail(packId);
      if (generation !== detailGeneration || selectedId.value !== packId) return;
      detail.value = loaded;
      shownCount.value = Math.min(loaded.stickers.length, STICKER_REVEAL_STEP);
      resolveCover(loaded);
      resolvePreviews(packId, loaded.stickers.slice(0, shownCount.value));
      reveal(generation, packId);
    } catch (error) {
      if (generation !== detailGeneration) return;
      detail.value = null;
      detailError.value = errorMessageOr(error, '加载表情包详情失败');
    } finally {
      if (generation === detailGeneration) detailLoading.value = false;
    }
  }

  function chooseDetail(): void {
    const shown = sectionPacks.value;
    if (shown.length === 0) {
      clearDetail();
      return;
    }
    const keep = shown.find((pack) => pack.id === selectedId.value);
    void selectPack((keep ?? shown[0]!).id);
  }

  async function loadList(force = false): Promise<void> {
    listGeneration += 1;
    const generation = listGeneration;
    if (force) api.invalidateAll();
    listLoading.value = true;
    listError.value = '';
    try {
      const loaded = await api.fetchStorePacks();
      if (generation !== listGeneration) return;
      packs.value = loaded;
      loaded.forEach(resolveCover);
      chooseDetail();
    } catch (error) {
      if (generation === listGeneration) listError.value = errorMessageOr(error, '加载表情页面失败');
    } finally {
      if (generation === listGeneration) listLoading.value = false;
    }
  }

  function switchSection(next: StoreSection): void {
    if (next === section.value) return;
    detailError.value = '';
    section.value = next;
    if (packs.value.length === 0) void loadList();
    else chooseDetail();
  }

  async function runAction(pack: StickerPack): Promise<void> {
    if (pack.id === '' || busyId.value !== '') return;
    busyId.value = pack.id;
    try {
      const action = packAction(pack);
      if (action === 'buy') await api.purchasePack(pack.id);
      else if (action === 'remove') await api.removePanelPack(pack.id);
      else await api.addPanelPack(pack.id);
      await loadList(true);
    } catch (error) {
      listError.value = errorMessageOr(error, '操作失败');
    } finally {
      busyId.value = '';
    }
  }

  return {
    section,
    packs,
    sectionPacks,
    listLoading,
    listError,
    selectedId,
    detail,
    detailLoading,
    detailError,
    busyId,
    shownStickers,
    covers,
    previews,
    remoteCovers,
    pageStills,
    loadList,
    selectPack,
    switchSection,
    runAction,
    cancel: () => {
      listGeneration += 1;
      detailGeneration += 1;
    },
  };
}
