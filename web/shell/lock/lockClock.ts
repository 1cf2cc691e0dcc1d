export interface LockClockTexts {
  time: string;
  date: string;
  weekday: string;
}

const WEEKDAYS = ['周日', '周一', '周二', '周三', '周四', '周五', '周六'] as const;

export function lockClockTexts(now: Date): LockClockTexts {
  const time = now.toLocaleTimeString('zh-CN', { hour: '2-digit', minute: '2-digit', hour12: false });
  const two = (value: number) => String(value).padStart(2, '0');
  return { time, date: `${two(now.getMonth() + 1)}/${two(now.getDate())}`, weekday: WEEKDAYS[now.getDay()] ?? '' };
}
