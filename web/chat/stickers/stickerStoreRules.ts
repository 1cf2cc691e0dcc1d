import type { StickerPack } from './emojiRecords';

export type StoreSection = 'store' | 'my-packs' | 'panel';

export interface StoreSectionInfo {
  key: StoreSection;
  title: string;
  subtitle: string;
  countSuffix: string;
}

export const STORE_SECTIONS: readonly StoreSectionInfo[] = [
  { key: 'store', title: '表情商店', subtitle: '浏览和购买新的表情包', countSuffix: ' 个可浏览' },
  { key: 'my-packs', title: '我的表情包', subtitle: '查看已经拥有的表情包', countSuffix: ' 个已拥有' },
  { key: 'panel', title: '我的面板', subtitle: '管理聊天输入面板展示顺序', countSuffix: ' 个已加入' },
];

export function packsOfSection(packs: readonly StickerPack[], section: StoreSection): StickerPack[] {
  if (section === 'my-packs') return packs.filter((pack) => pack.purchased);
  if (section === 'panel') return packs.filter((pack) => pack.addedToPanel);
  return [...packs];
}

export function packPriceText(pack: Pick<StickerPack, 'priceCents' | 'currency'>): string {
  if (pack.priceCents <= 0) return '免费';
  const amount = pack.priceCents % 100 === 0 ? String(pack.priceCents / 100) : (pack.priceCents / 100).toFixed(2);
  return `${pack.currency || 'CNY'} ${amount}`;
}

export type PackAction = 'buy' | 'remove' | 'add';

export function packAction(pack: Pick<StickerPack, 'purchased' | 'addedToPanel'>): PackAction {
  if (!pack.purchased) return 'buy';
  return pack.addedToPanel ? 'remove' : 'add';
}

export const PACK_ACTION_TEXT: Record<PackAction, string> = { buy: '购买并加入', remove: '移出面板', add: '加入面板' };

export function packCoverAddress(pack: Pick<StickerPack, 'coverUrl' | 'tabIconUrl'>): string {
  return (pack.coverUrl || pack.tabIconUrl).trim();
}
