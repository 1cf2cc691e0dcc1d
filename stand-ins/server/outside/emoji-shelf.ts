// The sticker store of the stand-in: a fixed catalogue of packs, and per user what was bought,
// what is in the composer's panel and which stickers are favourites. Kept in memory; a reset of
// the world starts every user afresh.
import { encodeGreyPng } from '../auth/png.js';
import type { StandInWorld } from '../world.js';

export const EMOJI_FILES_PREFIX = '/emoji-files';
const STICKER_SIZE = 96;

interface CatalogueSticker {
  id: string;
  name: string;
}

interface CataloguePack {
  id: string;
  title: string;
  priceCents: number;
  stickers: CatalogueSticker[];
}

function stickers(packId: string, names: string[]): CatalogueSticker[] {
  return names.map((name, index) => ({ id: `${packId}-${String(index + 1).padStart(2, '0')}`, name }));
}

const CATALOGUE: readonly CataloguePack[] = [
  { id: 'cats', title: '猫咪日常', priceCents: 0, stickers: stickers('cats', ['早安', '开心', '委屈', '晚安', '比心', '加油']) },
  { id: 'office', title: '打工人', priceCents: 600, stickers: stickers('office', ['收到', '开会', '摸鱼', '加班', '下班', '冲']) },
  {
    id: 'seasons',
    title: '四季',
    priceCents: 1250,
    stickers: stickers('seasons', Array.from({ length: 40 }, (_, index) => `四季${index + 1}`)),
  },
];

interface UserShelf {
  purchased: Set<string>;
  panel: string[];
  favorites: string[];
}

export class EmojiShelf {
  private readonly users = new Map<number, UserShelf>();

  constructor(private readonly baseUrl: string) {}

  private shelf(userId: number): UserShelf {
    let shelf = this.users.get(userId);
    if (!shelf) {
      shelf = { purchased: new Set(['cats']), panel: ['cats'], favorites: ['cats-02', 'cats-05'] };
      this.users.set(userId, shelf);
    }
    return shelf;
  }

  stickerUrl(packId: string, stickerId: string): string {
    return `${this.baseUrl}${EMOJI_FILES_PREFIX}/${packId}/${stickerId}.png`;
  }

  private coverUrl(pack: CataloguePack): string {
    return this.stickerUrl(pack.id, pack.stickers[0]!.id);
  }

  private packRecord(userId: number, pack: CataloguePack) {
    const shelf = this.shelf(userId);
    return {
      id: pack.id,
      title: pack.title,
      coverUrl: this.coverUrl(pack),
      tabIconUrl: this.coverUrl(pack),
      priceCents: pack.priceCents,
      currency: 'CNY',
      purchased: shelf.purchased.has(pack.id),
      addedToPanel: shelf.panel.includes(pack.id),
    };
  }

  private stickerRecord(pack: CataloguePack, sticker: CatalogueSticker) {
    return { id: sticker.id, name: sticker.name, url: this.stickerUrl(pack.id, sticker.id), fileHash: `sha256-${sticker.id}`, assetType: 'png' };
  }

  private find(packId: string): CataloguePack | undefined {
    return CATALOGUE.find((pack) => pack.id === packId);
  }

  tabs(userId: number) {
    const panel = this.shelf(userId).panel.map((id) => this.find(id)!);
    return [
      { type: 'default', title: '默认表情' },
      { type: 'favorite', title: '我的收藏' },
      ...panel.map((pack) => ({ type: 'pack', packId: pack.id, title: pack.title, tabIconUrl: this.coverUrl(pack) })),
    ];
  }

  storePacks(userId: number) {
    return CATALOGUE.map((pack) => this.packRecord(userId, pack));
  }

  panelPacks(userId: number) {
    return this.shelf(userId).panel.map((id) => this.packRecord(userId, this.find(id)!));
  }

  packDetail(userId: number, packId: string) {
    const pack = this.find(packId);
    if (!pack) return null;
    return { ...this.packRecord(userId, pack), stickers: pack.stickers.map((sticker) => this.stickerRecord(pack, sticker)) };
  }

  asset(assetId: string) {
    for (const pack of CATALOGUE) {
      const sticker = pack.stickers.find((candidate) => candidate.id === assetId);
      if (sticker) return this.stickerRecord(pack, sticker);
    }
    return null;
  }

  favorites(userId: number) {
    return this.shelf(userId).favorites.map((id) => this.asset(id)).filter((asset) => asset !== null);
  }

  /** Refusal text, or null when done. */
  purchase(userId: number, packId: string): string | null {
    if (!this.find(packId)) return '表情包不存在';
    const shelf = this.shelf(userId);
    shelf.purchased.add(packId);
    if (!shelf.panel.includes(packId)) shelf.panel.push(packId);
    return null;
  }

  addToPanel(userId: number, packId: string): string | null {
    if (!this.find(packId)) return '表情包不存在';
    const shelf = this.shelf(userId);
    if (!shelf.purchased.has(packId)) return '请先购买该表情包';
    if (!shelf.panel.includes(packId)) shelf.panel.push(packId);
    return null;
  }

  removeFromPanel(userId: number, packId: string): string | null {
    if (!this.find(packId)) return '表情包不存在';
    const shelf = this.shelf(userId);
    shelf.panel = shelf.panel.filter((id) => id !== packId);
    return null;
  }

  /** The picture of a sticker: a grey PNG with a pattern of its own. */
  stickerImage(packId: string, stickerId: string): Uint8Array | null {
    const pack = this.find(packId);
    const index = pack?.stickers.findIndex((sticker) => sticker.id === stickerId) ?? -1;
    if (!pack || index < 0) return null;
    const pixels = new Uint8Array(STICKER_SIZE * STICKER_SIZE);
    const seed = (CATALOGUE.indexOf(pack) * 7 + index * 3) % 11;
    for (let y = 0; y < STICKER_SIZE; y += 1) {
      for (let x = 0; x < STICKER_SIZE; x += 1) {
        const dx = x - STICKER_SIZE / 2;
        const dy = y - STICKER_SIZE / 2;
        const ring = Math.floor(Math.hypot(dx, dy) / (6 + seed));
        pixels[y * STICKER_SIZE + x] = Math.hypot(dx, dy) > STICKER_SIZE / 2 - 2 ? 255 : ring % 2 === 0 ? 90 + seed * 12 : 220;
      }
    }
    return encodeGreyPng(STICKER_SIZE, STICKER_SIZE, pixels);
  }
}

const shelves = new WeakMap<StandInWorld, EmojiShelf>();

export function emojiShelfOf(world: StandInWorld): EmojiShelf {
  let shelf = shelves.get(world);
  if (!shelf) {
    const created = new EmojiShelf(world.baseUrl);
    world.onReset(() => shelves.delete(world));
    shelves.set(world, created);
    shelf = created;
  }
  return shelf;
}
