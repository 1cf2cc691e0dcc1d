export type GroupTextField = 'notice' | 'introduction';

/** The message of a failed notice or introduction save, as the user reads it. */
export function groupTextSaveError(field: GroupTextField, error: unknown): string {
  const raw = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
  const message = raw.replace(/^\s*error:/i, '').trim();
  const lower = message.toLowerCase();
  if (field === 'notice') {
    if (lower.includes('notification is too long') || message.includes('太长')) return '群公告太长，请缩短后再试';
    return message || '群公告保存失败';
  }
  if (lower.includes('introduction is too long') || message.includes('太长')) return '群简介太长，请缩短后再试';
  return message || '群简介保存失败';
}
