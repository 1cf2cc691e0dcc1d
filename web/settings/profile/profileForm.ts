import type { ImProfileUpdatePayload } from '../../shell/bridge-requests/imProfilePayload';
import type { ProfileUpdateInput } from '../../shell/profile/profileApi';

/** The chat profile's coding: 0 unknown, 1 male, 2 female. */
export type ProfileGender = 0 | 1 | 2;

export const PROFILE_LIMITS = { nickname: 50, province: 24, city: 24, address: 80, signature: 200 } as const;

export interface ProfileFormFields {
  nickname: string;
  gender: ProfileGender;
  birthday: string;
  province: string;
  city: string;
  address: string;
  signature: string;
}

const two = (value: number) => String(value).padStart(2, '0');

function localDate(time: number): string {
  const date = new Date(time);
  return `${String(date.getFullYear()).padStart(4, '0')}-${two(date.getMonth() + 1)}-${two(date.getDate())}`;
}

/** A stored or received birthday as the form's YYYY-MM-DD text, or "". */
export function normalizeBirthday(value: unknown): string {
  const text = value === undefined || value === null ? '' : String(value).trim();
  if (text === '' || text === '0') return '';
  if (/^\d{10,13}$/.test(text)) {
    const time = text.length === 10 ? Number(text) * 1000 : Number(text);
    if (time > 0 && Number.isFinite(new Date(time).getTime())) return localDate(time);
  }
  if (/^\d{4}-\d{2}-\d{2}$/.test(text)) return text;
  const leading = /^(\d{4}-\d{2}-\d{2})[ T]/.exec(text);
  if (leading) return leading[1]!;
  const digits = /^(\d{4})(\d{2})(\d{2})$/.exec(text);
  if (digits) return `${digits[1]}-${digits[2]}-${digits[3]}`;
  return '';
}

/** The business record's `sex` decides; its `gender` is read only when `sex` is absent. */
export function genderFromUserInfo(sex: unknown, gender: unknown): ProfileGender {
  if (sex !== undefined && sex !== null) {
    const text = String(sex);
    if (text === '0' || text === 'male') return 1;
    if (text === '1' || text === 'female') return 2;
    return 0;
  }
  const text = gender === undefined || gender === null ? '' : String(gender).toLowerCase();
  if (text === '2' || text.includes('female')) return 2;
  if (text === '1' || text.includes('male')) return 1;
  return 0;
}

/** The business record's `sex` of a form gender. */
export function sexOfGender(gender: ProfileGender): string {
  return gender === 1 ? '0' : gender === 2 ? '1' : '2';
}

export function chatLocation(fields: Pick<ProfileFormFields, 'province' | 'city' | 'address'>): string {
  const joined = [fields.province.trim(), fields.city.trim()].filter((part) => part !== '').join(' ');
  return joined || fields.address.trim();
}

export function chatBirthday(birthday: string): number | null {
  const digits = birthday.replaceAll('-', '');
  return /^\d{8}$/.test(digits) ? Number(digits) : null;
}

/** A cleared place is sent as an empty location, so that other users stop seeing the old one. */
export function chatProfilePayload(fields: ProfileFormFields): ImProfileUpdatePayload {
  return {
    nick: fields.nickname.trim(),
    selfSignature: fields.signature.trim(),
    gender: fields.gender,
    birthday: chatBirthday(fields.birthday),
    location: chatLocation(fields),
  };
}

export function businessProfileUpdate(fields: ProfileFormFields, coverOssId: string): ProfileUpdateInput {
  const update: ProfileUpdateInput = {
    nickname: fields.nickname.trim(),
    sex: sexOfGender(fields.gender),
    birthday: fields.birthday === '' ? null : fields.birthday,
    province: fields.province.trim(),
    city: fields.city.trim(),
    address: fields.address.trim(),
    bio: fields.signature.trim(),
  };
  if (coverOssId.trim() !== '') update.profileCardCoverOssId = coverOssId.trim();
  return update;
}

export function daysInMonth(year: number, month: number): number {
  return new Date(year, month, 0).getDate();
}

/** The picker's day after its year or month changed: never past the month's last day. */
export function clampBirthdayDay(year: number, month: number, day: number): number {
  return Math.min(Math.max(1, day), daysInMonth(year, month));
}

export function formatBirthday(year: number, month: number, day: number): string {
  return `${String(year).padStart(4, '0')}-${two(month)}-${two(clampBirthdayDay(year, month, day))}`;
}

/** The value of the first key present (not absent, not null); an empty text then counts as none. */
export function firstKeyText(record: Record<string, unknown>, keys: readonly string[]): string {
  for (const key of keys) {
    const value = record[key];
    if (value === undefined || value === null) continue;
    return String(value).trim();
  }
  return '';
}

export function readCachedUserInfo(text: string | null): Record<string, unknown> | null {
  if (!text) return null;
  try {
    const parsed: unknown = JSON.parse(text);
    return typeof parsed === 'object' && parsed !== null && !Array.isArray(parsed) ? (parsed as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}
