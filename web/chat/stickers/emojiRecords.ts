// The sticker endpoints' records, normalised once at the service edge.

export type EmojiTabType = 'default' | 'favorite' | 'pack';

export interface EmojiTab {
  type: EmojiTabType;
  packId: string;
  title: string;
  tabIconUrl: string;
}

export interface StickerAsset {
  id: string;
  name: string;
  url: string;
  fileHash: string;
  assetType: string;
}

export interface StickerPack {
  id: string;
  title: string;
  tabIconUrl: string;
  coverUrl: string;
  priceCents: number;
  currency: string;
  purchased: boolean;
  addedToPanel: boolean;
}

export interface StickerPackDetail extends StickerPack {
  stickers: StickerAsset[];
}

export type JsonRecord = Record<string, unknown>;

export function isPlainObject(value: unknown): value is JsonRecord {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function text(value: unknown): string {
  if (value === undefined || value === null) return '';
  if (typeof value === 'object') return '';
  return String(value).trim();
}

/** The first field when the server sent it (even empty), else the second. */
function preferred(record: JsonRecord, first: string, second: string): string {
  const value = record[first];
  return text(value !== undefined && value !== null ? value : record[second]);
}

function strictFlag(value: unknown): boolean {
  if (value === true) return true;
  return typeof value === 'string' && value.trim().toLowerCase() === 'true';
}

export function toPriceCents(value: unknown): number {
  if (typeof value === 'number' && Number.isFinite(value)) return Math.trunc(value) || 0;
  const parsed = Number.parseInt(text(value), 10);
  return Number.isNaN(parsed) ? 0 : parsed;
}

const DEFAULT_TAB_TITLES: Record<EmojiTabType, string> = {
  default: '默认表情',
  favorite: '我的收藏',
  pack: '表情包',
};

export function normalizeEmojiTab(record: JsonRecord): EmojiTab {
  const rawType = text(record.type).toLowerCase();
  const type: EmojiTabType = rawType === 'favorite' || rawType === 'pack' ? rawType : 'default';
  return {
    type,
    packId: type === 'pack' ? text(record.packId) : '',
    title: text(record.title) || DEFAULT_TAB_TITLES[type],
    tabIconUrl: preferred(record, 'tabOssId', 'tabIconUrl'),
  };
}

export function normalizeStickerAsset(record: JsonRecord): StickerAsset {
  return {
    id: text(record.id),
    name: text(record.name),
    url: preferred(record, 'ossId', 'url'),
    fileHash: text(record.fileHash),
    assetType: text(record.assetType),
  };
}

export function normalizeStickerPack(record: JsonRecord): StickerPack {
  return {
    id: text(record.id),
    title: text(record.title),
    tabIconUrl: preferred(record, 'tabOssId', 'tabIconUrl'),
    coverUrl: preferred(record, 'coverOssId', 'coverUrl'),
    priceCents: toPriceCents(record.priceCents),
    currency: text(record.currency) || 'CNY',
    purchased: strictFlag(record.purchased),
    addedToPanel: strictFlag(record.addedToPanel),
  };
}

export function normalizeStickerPackDetail(record: JsonRecord): StickerPackDetail {
  const stickers = Array.isArray(record.stickers) ? record.stickers.filter(isPlainObject).map(normalizeStickerAsset) : [];
  return { ...normalizeStickerPack(record), stickers };
}

/** A list answer: the plain-object elements of an array, normalised in order; anything else is empty. */
export function normalizeList<T>(data: unknown, normalize: (record: JsonRecord) => T): T[] {
  return Array.isArray(data) ? data.filter(isPlainObject).map(normalize) : [];
}

/** A pack's stickers as they are kept on disk, in the server's own field names. */
export function stickerToStoredRecord(sticker: StickerAsset): JsonRecord {
  return { id: sticker.id, name: sticker.name, ossId: sticker.url, fileHash: sticker.fileHash, assetType: sticker.assetType };
}
