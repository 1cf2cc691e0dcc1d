import type { UserSearchField } from '../../calls/backend/userSearchApi';

const FIELD_NAMES: [UserSearchField, string][] = [
  ['phone', '手机号'],
  ['username', 'ID'],
  ['email', '邮箱'],
];

export function userSearchPlaceholder(enabled: readonly UserSearchField[]): string {
  const names = FIELD_NAMES.filter(([field]) => enabled.includes(field)).map(([, name]) => name);
  return `输入${names.length > 0 ? names.join('/') : 'ID'}`;
}

export function searchErrorText(error: unknown): string {
  const message = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
  if (message.includes('用户不存在')) return '未找到匹配的用户';
  if (message.includes('群不存在')) return '未找到匹配的群';
  return '搜索失败，请稍后再试';
}

/** The own friend-share address; none without an own public id or a share site. */
export function friendShareAddress(shareBaseUrl: string, ownPublicId: string): string {
  const base = shareBaseUrl.trim().replace(/\/+$/, '');
  const id = ownPublicId.trim();
  if (base === '' || id === '') return '';
  const query = new URLSearchParams([
    ['v', '1'],
    ['type', 'friend'],
    ['username', id],
  ]);
  return `${base}/i?${query.toString()}`;
}

const FORBIDDEN_JOIN_OPTIONS = ['DisableApply', 'V2TIM_GROUP_ADD_FORBID', 'JOIN_OPTIONS_DISABLE_APPLY', 'GroupAddOptType.V2TIM_GROUP_ADD_FORBID'];

export function joinForbidden(joinOption: string): boolean {
  return FORBIDDEN_JOIN_OPTIONS.includes(joinOption.trim());
}
