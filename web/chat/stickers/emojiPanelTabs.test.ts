// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { buildEmojiPanelTabs } from './emojiPanelTabs';
import { normalizeEmojiTab, normalizeStickerPack } from './emojiRecords';

describe('emoji panel tabs', () => {
  it('lists default and favourites first, then each pack once: server tabs in order, then panel packs not yet listed', () => {
    const serverTabs = [
      { type: 'favorite', title: '收藏夹' },
      { type: 'pack', packId: 'cats', title: '猫' },
      { type: 'pack', packId: 'cats', title: '猫again' },
      { type: 'pack', packId: '', title: 'no id' },
      { type: 'pack', packId: 'dogs', title: '' },
    ].map(normalizeEmojiTab);
    const panelPacks = [
      { id: 'dogs', title: 'Dogs' },
      { id: 'owls', title: '', coverUrl: 'https://x/owl.png' },
      { id: '', title: 'blank' },
    ].map(normalizeStickerPack);
    expect(buildEmojiPanelTabs(serverTabs, panelPacks).map((tab) => [tab.key, tab.title, tab.iconUrl])).toEqual([
      ['default', '默认表情', ''],
      ['favorite', '收藏夹', ''],
      ['pack:cats', '猫', ''],
      ['pack:dogs', '表情包', ''],
      ['pack:owls', '表情包', 'https://x/owl.png'],
    ]);
  });
});
