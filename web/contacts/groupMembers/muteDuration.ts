export const PERMANENT_MUTE_SECONDS = 2147483647;

export const MUTE_DURATION_OPTIONS: readonly { label: string; seconds: number }[] = [
  { label: '10 分钟', seconds: 600 },
  { label: '1 小时', seconds: 3600 },
  { label: '12 小时', seconds: 43200 },
  { label: '1 天', seconds: 86400 },
  { label: '7 天', seconds: 604800 },
  { label: '永久', seconds: PERMANENT_MUTE_SECONDS },
];

export function muteDurationText(seconds: number): string {
  if (seconds >= PERMANENT_MUTE_SECONDS) return '永久';
  const minutes = Math.floor(seconds / 60);
  if (minutes < 60) return `${minutes} 分钟`;
  const hours = Math.floor(seconds / 3600);
  if (hours < 24) return `${hours} 小时`;
  return `${Math.floor(seconds / 86400)} 天`;
}
