/** Maps a startup hint to the splash's progress; the first matching rule wins. */
export function splashProgress(hint: string | null | undefined): number {
  const text = hint ?? '';
  if (text.includes('探测可用线路')) return 0.34;
  if (text.includes('加载基础配置')) return 0.68;
  if (text.includes('加载登录配置')) return 0.82;
  if (['返回登录页', '会话已失效', '状态已过期'].some((part) => text.includes(part))) return 0.94;
  return 0.16;
}
