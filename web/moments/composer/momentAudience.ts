import type { FriendEntry } from '../../chat-service';
import { exactIntegerId } from '../../shell/api/jsonText';
import type { MomentVisibleRule } from '../feed/momentRecords';

export const AUDIENCE_RULES: readonly { rule: MomentVisibleRule; label: string }[] = [
  { rule: '0', label: '好友可见' },
  { rule: '1', label: '仅对指定好友可见' },
  { rule: '2', label: '对指定好友不可见' },
];

export function audienceLabel(rule: MomentVisibleRule, chosen: number): string {
  if (rule === '0') return '好友可见';
  const base = rule === '1' ? '仅对指定好友可见' : '对指定好友不可见';
  return chosen > 0 ? `${base}（${chosen}人）` : base;
}

export function friendDisplayName(friend: Pick<FriendEntry, 'remark' | 'nick' | 'userID'>): string {
  return friend.remark.trim() || friend.nick.trim() || friend.userID.trim() || '好友';
}

const collator = new Intl.Collator('zh-Hans-CN');

export function sortFriends(friends: readonly FriendEntry[]): FriendEntry[] {
  return friends.filter((friend) => friend.userID.trim() !== '').sort((a, b) => collator.compare(friendDisplayName(a), friendDisplayName(b)));
}

export function matchFriends(friends: readonly FriendEntry[], keyword: string): FriendEntry[] {
  const wanted = keyword.trim().toLowerCase();
  return wanted === '' ? [...friends] : friends.filter((friend) => friendDisplayName(friend).toLowerCase().includes(wanted));
}

/**
 * The chosen friends as exact 64-bit ids, or null when one of them is no such id: dropping it would
 * show a moment to a friend it was meant to leave out, and rounding it would name another user.
 */
export function exactAudienceIds(userIds: readonly string[]): bigint[] | null {
  const ids: bigint[] = [];
  for (const userId of userIds) {
    const id = exactIntegerId(userId);
    if (id === null || id.toString() !== userId.trim()) return null;
    ids.push(id);
  }
  return ids;
}
