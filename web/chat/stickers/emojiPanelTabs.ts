import type { EmojiTab, StickerPack } from './emojiRecords';

export interface EmojiPanelTab {
  key: string;
  kind: 'default' | 'favorite' | 'pack';
  title: string;
  packId: string;
  iconUrl: string;
}

export interface StickerSelection {
  source: 'favorite' | 'store';
  packId?: string;
  assetId: string;
  url: string;
  hash: string;
}

/** The panel's tabs: default, favourites, the server's pack tabs, then panel packs not yet listed. */
export function buildEmojiPanelTabs(serverTabs: readonly EmojiTab[], panelPacks: readonly StickerPack[]): EmojiPanelTab[] {
  const defaultTitle = serverTabs.find((tab) => tab.type === 'default')?.title || '默认表情';
  const favoriteTitle = serverTabs.find((tab) => tab.type === 'favorite')?.title || '我的收藏';
  const tabs: EmojiPanelTab[] = [
    { key: 'default', kind: 'default', title: defaultTitle, packId: '', iconUrl: '' },
    { key: 'favorite', kind: 'favorite', title: favoriteTitle, packId: '', iconUrl: '' },
  ];
  const listed = new Set<string>();
  for (const tab of serverTabs) {
    if (tab.type !== 'pack' || tab.packId === '' || listed.has(tab.packId)) continue;
    listed.add(tab.packId);
    tabs.push({ key: `pack:${tab.packId}`, kind: 'pack', title: tab.title || '表情包', packId: tab.packId, iconUrl: tab.tabIconUrl });
  }
  for (const pack of panelPacks) {
    if (pack.id === '' || listed.has(pack.id)) continue;
    listed.add(pack.id);
    tabs.push({ key: `pack:${pack.id}`, kind: 'pack', title: pack.title || '表情包', packId: pack.id, iconUrl: pack.tabIconUrl || pack.coverUrl });
  }
  return tabs;
}
