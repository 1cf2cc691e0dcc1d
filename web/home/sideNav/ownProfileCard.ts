import type { MyProfile } from '../../chat-service';
import { DEFAULT_PROFILE_NAME, UNKNOWN_PROFILE_TEXT } from '../state/homeState';

/** The profile card fields of the main window. */
export interface ProfileCard {
  profileName: string;
  profileAvatar: string;
  profileUsername: string;
  profilePrettyId: string;
  profileGender: string;
  profileLocation: string;
  profileBirthday: string;
  profileSignature: string;
  profileCover: string;
}

const PROFILE_CARD_FIELDS = [
  'profileName',
  'profileAvatar',
  'profileUsername',
  'profilePrettyId',
  'profileGender',
  'profileLocation',
  'profileBirthday',
  'profileSignature',
  'profileCover',
] as const satisfies readonly (keyof ProfileCard)[];

/** Only the card fields of a larger record, for handing the card on to a component. */
export function profileCardOf(source: ProfileCard): ProfileCard {
  return Object.fromEntries(PROFILE_CARD_FIELDS.map((field) => [field, source[field]])) as unknown as ProfileCard;
}

type UserInfo = Record<string, unknown>;

function trimmedText(value: unknown): string {
  if (typeof value === 'string') return value.trim();
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  if (typeof value === 'boolean') return String(value);
  return '';
}

export function genderLabel(value: unknown): string {
  const text = trimmedText(value);
  const lower = text.toLowerCase();
  if (text === '男' || lower === 'male' || text === '1' || text === 'Gender_Type_Male') return '男';
  if (text === '女' || lower === 'female' || text === '2' || text === 'Gender_Type_Female' || lower.includes('female')) return '女';
  if (lower.includes('male')) return '男';
  const leading = /^\d+/.exec(text);
  if (leading?.[0] === '1') return '男';
  if (leading?.[0] === '2') return '女';
  return UNKNOWN_PROFILE_TEXT;
}

/** The business backend's sex code: 0 male, 1 female, 2 unknown. */
export function sexCodeLabel(value: unknown): string {
  const text = trimmedText(value);
  if (text === '0') return '男';
  if (text === '1') return '女';
  if (text === '2') return UNKNOWN_PROFILE_TEXT;
  return genderLabel(value);
}

export function birthdayLabel(value: unknown): string {
  const text = trimmedText(value);
  if (text === '' || text === '0') return UNKNOWN_PROFILE_TEXT;
  if (/^\d{8}$/.test(text)) return `${text.slice(0, 4)}-${text.slice(4, 6)}-${text.slice(6, 8)}`;
  const dated = /^(\d{4}-\d{2}-\d{2})(?:[ T].*)?$/.exec(text);
  return dated ? (dated[1] as string) : text;
}

function firstNonEmptyText(info: UserInfo, keys: readonly string[], stringsOnly: boolean): string {
  for (const key of keys) {
    const value = info[key];
    if (stringsOnly && typeof value !== 'string') continue;
    const text = trimmedText(value);
    if (text !== '') return text;
  }
  return '';
}

function firstLabel(info: UserInfo, keys: readonly string[], label: (value: unknown) => string): string {
  for (const key of keys) {
    const text = label(info[key]);
    if (text !== UNKNOWN_PROFILE_TEXT) return text;
  }
  return '';
}

/** The card fields a business user-info record supplies; fields it lacks are left out. */
export function profileCardFromUserInfo(info: UserInfo): Partial<ProfileCard> {
  const card: Partial<ProfileCard> = {};
  const put = (field: keyof ProfileCard, text: string) => {
    if (text !== '') card[field] = text;
  };
  put('profileName', firstNonEmptyText(info, ['name', 'nickname', 'username', 'account', 'email'], true));
  put('profileAvatar', firstNonEmptyText(info, ['avatar', 'avatarUrl', 'avatar_url'], true));
  put('profileUsername', firstNonEmptyText(info, ['username', 'userName', 'user_name', 'account'], false));
  put('profilePrettyId', firstNonEmptyText(info, ['prettyId', 'pretty_id', 'premiumId', 'premium_id', 'beautifulNo', 'beautiful_no'], false));
  put('profileSignature', firstNonEmptyText(info, ['signature', 'sign', 'bio', 'selfSignature', 'self_signature'], false));
  put('profileLocation', firstNonEmptyText(info, ['location', 'region', 'city', 'province', 'area', 'country'], false));
  put('profileBirthday', firstLabel(info, ['birthday', 'birthDay', 'birth_day', 'birthdayAt'], birthdayLabel));
  const gender = genderLabel(info['gender']);
  put('profileGender', gender !== UNKNOWN_PROFILE_TEXT ? gender : sexCodeLabel(info['sex']) !== UNKNOWN_PROFILE_TEXT ? sexCodeLabel(info['sex']) : '');
  put('profileCover', firstNonEmptyText(info, ['profileCardCover', 'profile_card_cover', 'cover', 'coverUrl', 'bgUrl'], false));
  return card;
}

/** The card of nobody's record: what each field shows when no record gives it. */
export const EMPTY_PROFILE_CARD: Readonly<ProfileCard> = {
  profileName: DEFAULT_PROFILE_NAME,
  profileAvatar: '',
  profileUsername: '',
  profilePrettyId: '',
  profileSignature: '',
  profileCover: '',
  profileGender: UNKNOWN_PROFILE_TEXT,
  profileLocation: UNKNOWN_PROFILE_TEXT,
  profileBirthday: UNKNOWN_PROFILE_TEXT,
};

/** The whole card of a user-info record as saved: a field the record leaves empty is empty on the card. */
export function wholeProfileCardFromUserInfo(info: UserInfo): ProfileCard {
  return { ...EMPTY_PROFILE_CARD, ...profileCardFromUserInfo(info) };
}

/** The card fields the chat profile supplies; empty values change nothing. */
export function profileCardFromChat(profile: MyProfile): Partial<ProfileCard> {
  const card: Partial<ProfileCard> = {};
  if (profile.nick.trim() !== '') card.profileName = profile.nick.trim();
  if (profile.avatar.trim() !== '') card.profileAvatar = profile.avatar.trim();
  const gender = genderLabel(profile.gender);
  if (gender !== UNKNOWN_PROFILE_TEXT) card.profileGender = gender;
  if (profile.location.trim() !== '') card.profileLocation = profile.location.trim();
  const birthday = birthdayLabel(profile.birthday);
  if (birthday !== UNKNOWN_PROFILE_TEXT) card.profileBirthday = birthday;
  if (profile.signature.trim() !== '') card.profileSignature = profile.signature.trim();
  return card;
}

/** Only an explicit "0" grants the right to create groups. */
export function allowsGroupCreation(info: UserInfo | null | undefined): boolean {
  if (!info) return false;
  const value = info['allowCreateGroup'] ?? info['allow_create_group'];
  return trimmedText(value) === '0';
}

export function parseUserInfo(text: string | null): UserInfo | null {
  if (text === null) return null;
  try {
    const parsed: unknown = JSON.parse(text);
    return typeof parsed === 'object' && parsed !== null && !Array.isArray(parsed) ? (parsed as UserInfo) : null;
  } catch {
    return null;
  }
}
