import { readInteger, readNullableInteger, readNullableNumber, readText, readTime, type PlainRecord } from '../../shell/config/recordReading';

export interface FavoriteItem {
  id: string;
  conversationId: string;
  msgKey: string;
  elemType: number;
  fromUserId: string;
  fromName: string;
  fromAvatar: string;
  msgTime: number;
  title: string;
  summary: string;
  textContent: string;
  latitude: number | null;
  longitude: number | null;
  locationDesc: string;
  duration: number | null;
  fileName: string;
  fileSize: number | null;
  originMediaUrl: string;
  originCoverUrl: string;
  mediaOssId: string;
  mediaUrl: string;
  coverOssId: string;
  coverUrl: string;
  transferStatus: string;
  transferFailReason: string;
  createTimeMs: number;
}

export interface FavoriteAddResult {
  id: string;
  duplicated: boolean;
}

export interface FavoritePage {
  items: FavoriteItem[];
  total: number;
}

export const FAVORITE_MEDIA_KINDS: readonly number[] = [3, 4, 5, 6];

export function normalizeFavoriteItem(record: PlainRecord): FavoriteItem {
  const text = (name: string) => readText(record[name]);
  return {
    id: text('id'),
    conversationId: text('conversationId'),
    msgKey: text('msgKey'),
    elemType: readInteger(record['elemType']),
    fromUserId: text('fromUserId'),
    fromName: text('fromName'),
    fromAvatar: text('fromAvatar'),
    msgTime: readInteger(record['msgTime']),
    title: text('title'),
    summary: text('summary'),
    textContent: text('textContent'),
    latitude: readNullableNumber(record['latitude']),
    longitude: readNullableNumber(record['longitude']),
    locationDesc: text('locationDesc'),
    duration: readNullableInteger(record['duration']),
    fileName: text('fileName'),
    fileSize: readNullableInteger(record['fileSize']),
    originMediaUrl: text('originMediaUrl'),
    originCoverUrl: text('originCoverUrl'),
    mediaOssId: text('mediaOssId'),
    mediaUrl: text('mediaUrl'),
    coverOssId: text('coverOssId'),
    coverUrl: text('coverUrl'),
    transferStatus: text('transferStatus'),
    transferFailReason: text('transferFailReason'),
    createTimeMs: readTime(record['createTime']),
  };
}

/** The copy state of the media, for the kinds that have media; none for texts and places. */
export function favoriteTransferLabel(item: Pick<FavoriteItem, 'elemType' | 'transferStatus'>): string {
  if (!FAVORITE_MEDIA_KINDS.includes(item.elemType)) return '';
  if (item.transferStatus === '0') return '转存中';
  if (item.transferStatus === '2') return '转存失败';
  return '已转存';
}

export function canRetryFavoriteTransfer(item: Pick<FavoriteItem, 'elemType' | 'transferStatus'>): boolean {
  return FAVORITE_MEDIA_KINDS.includes(item.elemType) && item.transferStatus === '2';
}
