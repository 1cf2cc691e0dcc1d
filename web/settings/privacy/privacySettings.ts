import { StorageKv, type StorageKvStore } from '../../shell/storage/storageKv';
import { StorageKeys } from '../../shell/storage/storageKeys';

/** 0 allow anyone, 1 need confirmation, 2 deny all. */
export type FriendAllowType = 0 | 1 | 2;
/** 0 unlimited. */
export type MomentsVisibleDays = 0 | 7 | 30;

export interface PrivacySettings {
  showReadStatus: boolean;
  showOnlineStatus: boolean;
  showSelfAvatarInChat: boolean;
  showCareShortcut: boolean;
  friendAllowType: FriendAllowType;
  momentsVisibleDays: MomentsVisibleDays;
}

type PrivacyStorage = Pick<StorageKvStore, 'get' | 'set'>;

/** The rule as a stored text or a number reads it: 0 and 2 are kept; anything else, blanks too, is 1. */
export function normalizeFriendAllowType(value: unknown): FriendAllowType {
  const text = typeof value === 'string' ? value.trim() : '';
  const number = typeof value === 'number' ? value : text === '' ? Number.NaN : Number(text);
  return number === 0 || number === 2 ? number : 1;
}

export function normalizeMomentsVisibleDays(value: unknown): MomentsVisibleDays {
  const number = Number(typeof value === 'string' ? value.trim() : value);
  return number === 7 || number === 30 ? number : 0;
}

export function friendAllowTypeText(type: number): string {
  if (type === 0) return 'AllowType_Type_AllowAny';
  if (type === 2) return 'AllowType_Type_DenyAny';
  return 'AllowType_Type_NeedConfirm';
}

function readSwitch(storage: PrivacyStorage, key: string): boolean {
  const text = storage.get(key);
  return text === null || text === '1';
}

export function readPrivacySettings(storage: PrivacyStorage = StorageKv): PrivacySettings {
  const allowType = storage.get(StorageKeys.privacyFriendAllowType);
  const days = storage.get(StorageKeys.privacyMomentsVisibleDays);
  return {
    showReadStatus: readSwitch(storage, StorageKeys.privacyShowReadStatus),
    showOnlineStatus: readSwitch(storage, StorageKeys.privacyShowOnlineStatus),
    showSelfAvatarInChat: readSwitch(storage, StorageKeys.privacyShowSelfAvatar),
    showCareShortcut: readSwitch(storage, StorageKeys.privacyShowCareShortcut),
    friendAllowType: allowType === null ? 1 : normalizeFriendAllowType(allowType),
    momentsVisibleDays: days === null ? 0 : normalizeMomentsVisibleDays(days),
  };
}

/** Stores all six values; a trial edition keeps read and online status off. Answers what was stored. */
export function savePrivacySettings(settings: PrivacySettings, trial: boolean, storage: PrivacyStorage = StorageKv): PrivacySettings {
  const stored: PrivacySettings = {
    ...settings,
    showReadStatus: trial ? false : settings.showReadStatus,
    showOnlineStatus: trial ? false : settings.showOnlineStatus,
    friendAllowType: normalizeFriendAllowType(settings.friendAllowType),
    momentsVisibleDays: normalizeMomentsVisibleDays(settings.momentsVisibleDays),
  };
  const flag = (value: boolean) => (value ? '1' : '0');
  storage.set(StorageKeys.privacyShowReadStatus, flag(stored.showReadStatus));
  storage.set(StorageKeys.privacyShowOnlineStatus, flag(stored.showOnlineStatus));
  storage.set(StorageKeys.privacyShowSelfAvatar, flag(stored.showSelfAvatarInChat));
  storage.set(StorageKeys.privacyShowCareShortcut, flag(stored.showCareShortcut));
  storage.set(StorageKeys.privacyFriendAllowType, String(stored.friendAllowType));
  storage.set(StorageKeys.privacyMomentsVisibleDays, String(stored.momentsVisibleDays));
  return stored;
}
