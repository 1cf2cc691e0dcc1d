import type { NativeInvoke } from '../native/invokeNative';

/** One notice of the native store, as `take_local_store_notices` answers it. */
export interface StoreNotice {
  kind: string;
  path: string;
  detail: string;
}

export const SESSION_NOT_STORED_TEXT = '登录信息无法保存到本地，下次启动需要重新登录';
const KEY_TEXT = '本地密钥已失效，已保存的密码需要重新输入';

function noticeText(notice: StoreNotice): string | null {
  switch (notice.kind) {
    case 'damaged-store':
      return `本地数据已损坏，已另存为 ${notice.path} 并重新建立`;
    case 'unreadable-store':
      return `无法打开本地数据 ${notice.path}，登录信息和设置不会被保存`;
    case 'key-replaced':
    case 'key-unusable':
      return KEY_TEXT;
    case 'shared-data-folder':
      return `另一个 Velm 正在使用数据目录 ${notice.path}，两边的设置可能互相覆盖`;
    default:
      return null;
  }
}

function readNotice(value: unknown): StoreNotice | null {
  if (typeof value !== 'object' || value === null) return null;
  const record = value as Record<string, unknown>;
  if (typeof record.kind !== 'string') return null;
  return { kind: record.kind, path: typeof record.path === 'string' ? record.path : '', detail: typeof record.detail === 'string' ? record.detail : '' };
}

/** The texts of the notices the native store has not told yet, each once; none outside the shell. */
export async function takeStoreNoticeTexts(invoke: NativeInvoke): Promise<string[]> {
  let answer: unknown;
  try {
    answer = await invoke('take_local_store_notices');
  } catch {
    return [];
  }
  if (!Array.isArray(answer)) return [];
  const texts: string[] = [];
  for (const notice of answer.map(readNotice)) {
    const text = notice ? noticeText(notice) : null;
    if (text !== null && !texts.includes(text)) texts.push(text);
  }
  return texts;
}
