import type { UserProfile } from '../../chat-service';
import type { SearchedUserProfile } from '../../calls/backend/userSearchApi';
import { EMPTY_SIGNATURE_TEXT as LIST_EMPTY_SIGNATURE, type ConversationListItem, type FriendListItem } from '../state/conversationRows';
import type { UserProfilePaneData } from '../state/homeState';
import { isImageAddress } from '../list/listPaneRules';

export interface FriendRelation {
  isFriend: boolean;
  isBlocked: boolean;
  hasIncomingRequest: boolean;
  outgoingRequestPending: boolean;
  /** How the user found the signed-in user, for a pending incoming request; empty when unknown. */
  incomingRequestSearchBy: string;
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
  // The list rows fill an empty signature with their placeholder and an empty avatar with a letter;
  // those stand-ins must not hide the business bio and avatar found later in the chain.
  const friendSignature = friend?.signature.trim() === LIST_EMPTY_SIGNATURE ? '' : friend?.signature;
  const listAvatar = (avatar: string | undefined) => (avatar !== undefined && isImageAddress(avatar) ? avatar : '');
  return {
    userId,
    vektaId: firstText(searched?.username),
    name: firstText(friend?.remark, friend?.name, im?.nick, conversation?.title, searched?.nickname),
    avatar: firstText(im?.avatar, listAvatar(friend?.avatar), listAvatar(conversation?.avatar), searched?.avatar),
    signature: firstText(im?.signature, friendSignature, searched?.bio) || '这家伙很懒，什么都没留下',
    cover: firstText(searched?.profileCardCover),
    isFriend: relation ? relation.isFriend : friend !== undefined,
    isBlocked: relation?.isBlocked ?? false,
    hasIncomingRequest: relation?.hasIncomingRequest ?? false,
    outgoingRequestPending: relation?.outgoingRequestPending ?? false,
    requestSearchBy: memory?.queryBy ?? '',
    requestSearchValue: memory?.keyword ?? '',
    incomingRequestSearchBy: relation?.incomingRequestSearchBy ?? '',
    isPremiumId: (searched?.isPremiumId ?? '').trim() === '1',
    premiumLevel: firstText(searched?.premiumLevel),
    userLevel: numberOrNull(searched?.userLevel),
    vipLevel: numberOrNull(searched?.vipLevel),
    age: numberOrNull(searched?.age),
    gender: genderOf(im?.gender, searched?.sex),
    region: [searched?.province, searched?.city].map((part) => (part ?? '').trim()).filter((part) => part !== '').join(' ') || firstText(im?.location),
  };
}
