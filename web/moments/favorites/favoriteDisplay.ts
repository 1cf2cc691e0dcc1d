import { buildMapMarkerPageUrl } from '../../chat/bubbles/location/mapMarkerPage';
import { FAVORITE_MEDIA_KINDS, type FavoriteItem } from './favoriteRecords';

export const FAVORITE_FILTERS: readonly { label: string; elemType: number | null }[] = [
  { label: '全部', elemType: null },
  { label: '文本', elemType: 1 },
  { label: '图片', elemType: 3 },
  { label: '语音', elemType: 4 },
  { label: '视频', elemType: 5 },
  { label: '文件', elemType: 6 },
  { label: '位置', elemType: 7 },
];

const TYPE_LABELS: Readonly<Record<number, string>> = { 1: '文本', 3: '图片', 4: '语音', 5: '视频', 6: '文件', 7: '位置' };

export function favoriteTypeLabel(elemType: number): string {
  return TYPE_LABELS[elemType] ?? '消息';
}

export function favoriteSummary(item: FavoriteItem): string {
  if (item.summary !== '') return item.summary;
  switch (item.elemType) {
    case 1:
      return item.textContent || '文本';
    case 3:
      return '图片';
    case 4:
      return item.duration !== null ? `语音 ${item.duration}″` : '语音';
    case 5:
      return item.duration !== null ? `视频 ${item.duration}s` : '视频';
    case 6:
      return item.fileName || '文件';
    case 7:
      return item.locationDesc || '位置';
    default:
      return '消息';
  }
}

const twoDigits = (value: number) => String(value).padStart(2, '0');

export function favoriteTime(msgTime: number, now: number = Date.now()): string {
  if (!(msgTime > 0)) return '';
  const date = new Date(msgTime * 1000);
  const time = `${twoDigits(date.getMonth() + 1)}-${twoDigits(date.getDate())} ${twoDigits(date.getHours())}:${twoDigits(date.getMinutes())}`;
  return date.getFullYear() === new Date(now).getFullYear() ? time : `${date.getFullYear()}-${time}`;
}

export function favoriteMediaAddress(item: FavoriteItem): string {
  return item.elemType === 3 || item.elemType === 5 ? item.originMediaUrl || item.mediaUrl : item.mediaUrl || item.originMediaUrl;
}

export function favoriteCoverAddress(item: FavoriteItem): string {
  const order = item.elemType === 3 ? [item.originCoverUrl, item.coverUrl] : [item.coverUrl, item.originCoverUrl];
  return [...order, item.mediaUrl, item.originMediaUrl].find((address) => address !== '') ?? '';
}

export function favoriteLocationTitle(item: FavoriteItem): string {
  return (item.locationDesc.split(/\r?\n/)[0] ?? '').trim() || favoriteSummary(item) || '位置';
}

export function favoriteLocationSubtitle(item: FavoriteItem): string {
  return item.locationDesc
    .split(/\r?\n/)
    .slice(1)
    .map((line) => line.trim())
    .filter((line) => line !== '')
    .join(' ');
}

/** The row's second line: the file name, the place or the failure reason, after the transfer label. */
export function favoriteDetailLine(item: FavoriteItem): string {
  if (item.elemType === 6 && item.fileName !== '') return item.fileName;
  if (item.elemType === 7 && item.locationDesc !== '') return item.locationDesc;
  if (FAVORITE_MEDIA_KINDS.includes(item.elemType) && item.transferStatus === '2') return item.transferFailReason;
  return '';
}

const WAVE_PATTERN = [5, 10, 14, 18, 12, 16, 9];

/** Heights of the voice bubble's bars: more bars for longer clips, between 9 and 19. */
export function voiceWaveBars(duration: number | null): number[] {
  const seconds = Math.max(1, Math.round(duration ?? 0));
  const count = Math.min(19, Math.max(9, 9 + Math.ceil(seconds / 5)));
  return Array.from({ length: count }, (_, index) => WAVE_PATTERN[index % WAVE_PATTERN.length]!);
}

export function favoriteMarkerPageUrl(item: FavoriteItem): string {
  if (item.latitude === null || item.longitude === null || !Number.isFinite(item.latitude) || !Number.isFinite(item.longitude)) return '';
  return buildMapMarkerPageUrl(item.latitude, item.longitude, favoriteLocationTitle(item));
}
