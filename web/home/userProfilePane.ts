import type { UserProfile } from '../chat-service';
import type { SearchedUserProfile } from '../calls/userSearchApi';
import type { ConversationListItem, FriendListItem } from './conversationRows';
import type { UserProfilePaneData } from './homeState';

export interface FriendRelation {
  isFriend: boolean;
  isBlocked: boolean;
  hasIncomingRequest: boolean;
  outgoingRequestPending: boolean;
}

export interface UserSearchMemoryEntry {
  queryBy: string;
  keyword: string;
}

/** How each user was found by the user search in this session; emptied when the session ends. */
export function createUserSearchMemory() {
  const entries = new Map<string, UserSearchMemoryEntry>();
  return {
    setForUser(userId: string, entry: UserSearchMemoryEntry): void {
      const id = userId.trim();
      const queryBy = entry.queryBy.trim();
      const keyword = entry.keyword.trim();
      if (id === '' || queryBy === '' || keyword === '') return;
      entries.set(id, { queryBy, keyword });
    },
    getForUser(userId: string): UserSearchMemoryEntry | null {
      return entries.get(userId.trim()) ?? null;
    },
    clear(): void {
      entries.clear();
    },
  };
}

export type UserSearchMemory = ReturnType<typeof createUserSearchMemory>;

const GREETINGS = [
  '叮咚～你的小可爱xxx正在敲门',
  '我是xxx，希望能和你成为朋友',
  '路过这里的xxx，想加你为好友',
  '我是xxx，可以收留我进好友列表吗',
  '你好！xxx在这边，想认识你一下',
  'Hi～我是xxx，申请加好友中',
  '你好～xxx来报到啦 xxx是我的昵称',
];

export function pickFriendGreeting(ownName: string, random: () => number = Math.random): string {
  const name = ownName.trim() || '我';
  const template = GREETINGS[Math.min(GREETINGS.length - 1, Math.floor(random() * GREETINGS.length))]!;
  return template.split('xxx').join(name);
}

const ADD_FRIEND_ERRORS_BY_CODE: Record<number, string> = {
  10006: '操作过于频繁，请稍后再试',
  30014: '对方好友数已达上限',
  30515: '对方已将你加入黑名单',
  30516: '对方不允许任何人添加为好友',
  30525: '你已将对方加入黑名单，请先解除拉黑',
};

export function describeAddFriendError(code: number, message: string): string {
  const known = ADD_FRIEND_ERRORS_BY_CODE[code];
  if (known) return known;
  const text = message ?? '';
  if (text.includes('Friend_Allow_Type_Forbid')) return '操作失败：对方不允许任何人加好友';
  if (text.toLowerCase().includes('black list') || text.includes('blacklist')) return '对方已将你加入黑名单';
  if (code === 30614) return '好友申请不存在或已处理';
  return text.trim() || '添加好友失败';
}

function firstText(...values: (string | undefined | null)[]): string {
  for (const value of values) {
    const text = (value ?? '').trim();
    if (text !== '') return text;
  }
  return '';
}

function genderOf(imGender: string | undefined, searchedSex: string | undefined): string {
  const gender = (imGender ?? '').trim();
  if (['女', 'female', 'Gender_Type_Female', '2'].includes(gender)) return '女';
  if (['男', 'male', 'Gender_Type_Male', '1'].includes(gender)) return '男';
  const sex = (searchedSex ?? '').trim();
  return sex === '0' ? '男' : sex === '1' ? '女' : '';
}

const numberOrNull = (value: number | undefined) => (typeof value === 'number' && Number.isFinite(value) ? value : null);

export interface ProfileSources {
  friendRows: readonly FriendListItem[];
  conversationRows: readonly ConversationListItem[];
}

/** The profile pane's record, rebuilt whole from the lists, the look-ups that answered and the search memory. */
export function buildUserProfilePaneData(
  userId: string,
  rows: ProfileSources,
  im?: UserProfile | null,
  searched?: SearchedUserProfile | null,
  relation?: FriendRelation | null,
  memory?: UserSearchMemoryEntry | null,
): UserProfilePaneData {
  const friend = rows.friendRows.find((row) => row.userId === userId);
  const conversation = rows.conversationRows.find((row) => row.id === `C2C${userId}`);
  return {
    userId,
    vektaId: firstText(searched?.username),
    name: firstText(friend?.remark, friend?.name, im?.nick, conversation?.title, searched?.nickname),
    avatar: firstText(im?.avatar, friend?.avatar, conversation?.avatar, searched?.avatar),
    signature: firstText(im?.signature, friend?.signature, searched?.bio) || '这家伙很懒，什么都没留下',
    cover: firstText(searched?.profileCardCover),
    isFriend: relation ? relation.isFriend : friend !== undefined,
    isBlocked: relation?.isBlocked ?? false,
    hasIncomingRequest: relation?.hasIncomingRequest ?? false,
    outgoingRequestPending: relation?.outgoingRequestPending ?? false,
    requestSearchBy: memory?.queryBy ?? '',
    requestSearchValue: memory?.keyword ?? '',
    isPremiumId: (searched?.isPremiumId ?? '').trim() === '1',
    premiumLevel: firstText(searched?.premiumLevel),
    userLevel: numberOrNull(searched?.userLevel),
    vipLevel: numberOrNull(searched?.vipLevel),
    age: numberOrNull(searched?.age),
    gender: genderOf(im?.gender, searched?.sex),
    region: [searched?.province, searched?.city].map((part) => (part ?? '').trim()).filter((part) => part !== '').join(' ') || firstText(im?.location),
  };
}
