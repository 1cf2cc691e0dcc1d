import { asRecord, firstPresent, isPresent, pickFirstString, toNumber, toText, toTrimmedText } from '../pickers/pickers';
import { sdkMethod, sdkType, type ServiceCore } from '../sdk/service-core';

export interface MyProfile {
  userId: string;
  nick: string;
  avatar: string;
  /** 0 unknown, 1 male, 2 female. */
  gender: number;
  signature: string;
  birthday: string;
  location: string;
}

export type MyProfileBasic = Pick<MyProfile, 'userId' | 'nick' | 'avatar'>;

export interface ProfileUpdate {
  nick?: string | null;
  avatar?: string | null;
  selfSignature?: string | null;
  gender?: number | null;
  /** YYYYMMDD; null clears it. */
  birthday?: number | null;
  location?: string | null;
}

export type FriendAllowType = 0 | 1 | 2;

const LOCATION_FIELDS = ['region', 'location', 'city', 'province', 'area', 'country'];

export function readGender(value: unknown): number {
  const text = toTrimmedText(value);
  const upper = text.toUpperCase();
  if (text === 'Gender_Type_Female' || upper.includes('FEMALE') || value === 2) return 2;
  if (text === 'Gender_Type_Male' || upper.includes('MALE') || value === 1) return 1;
  const number = toNumber(value);
  return Number.isFinite(number) ? number : 0;
}

export function normalizeMyProfile(record: unknown): MyProfile {
  const profile = asRecord(record);
  return {
    userId: toTrimmedText(firstPresent(profile['userID'], profile['userId'])),
    nick: toTrimmedText(firstPresent(profile['nick'], profile['nickname'])),
    avatar: toTrimmedText(firstPresent(profile['avatar'], profile['avatarUrl'])),
    gender: readGender(profile['gender']),
    signature: toTrimmedText(firstPresent(profile['selfSignature'], profile['signature'])),
    birthday: toTrimmedText(profile['birthday']),
    location: toTrimmedText(profile['location']) || pickFirstString(profile['customInfo'], LOCATION_FIELDS),
  };
}

async function readOwnProfile(core: ServiceCore): Promise<Record<string, unknown> | null> {
  try {
    if (!core.initialized && !(await core.init())) return null;
    const read = sdkMethod(core.tim, 'getMyProfile');
    if (!read) return null;
    const answer = asRecord(await read());
    return isPresent(answer['data']) ? asRecord(answer['data']) : answer;
  } catch {
    return null;
  }
}

export async function getMyProfile(core: ServiceCore): Promise<MyProfile | null> {
  const record = await readOwnProfile(core);
  return record ? normalizeMyProfile(record) : null;
}

export async function getMyProfileBasic(core: ServiceCore): Promise<MyProfileBasic | null> {
  const profile = await getMyProfile(core);
  return profile ? { userId: profile.userId, nick: profile.nick, avatar: profile.avatar } : null;
}

function genderConstant(core: ServiceCore, gender: unknown): string {
  if (gender === 1) return sdkType(core, 'GENDER_MALE', 'Gender_Type_Male');
  if (gender === 2) return sdkType(core, 'GENDER_FEMALE', 'Gender_Type_Female');
  return sdkType(core, 'GENDER_UNKNOWN', 'Gender_Type_Unknown');
}

async function writeProfile(core: ServiceCore, changes: Record<string, unknown>, unsupported: string, needsModule: boolean): Promise<void> {
  if ((!core.initialized && !(await core.init())) || !core.tim || (needsModule && !core.sdkModule)) throw new Error('IM未初始化');
  const update = sdkMethod(core.tim, 'updateMyProfile');
  if (!update) throw new Error(unsupported);
  try {
    await update(changes);
  } catch {
    throw new Error('IM同步失败');
  }
}

export async function updateMyProfile(core: ServiceCore, update: ProfileUpdate): Promise<void> {
  const changes: Record<string, unknown> = {};
  for (const key of ['nick', 'avatar', 'selfSignature', 'location'] as const) if (isPresent(update[key])) changes[key] = update[key];
  if (isPresent(update.gender)) changes['gender'] = genderConstant(core, update.gender);
  if (update.birthday !== undefined) changes['birthday'] = update.birthday ?? 0;
  if (Object.keys(changes).length === 0) return;
  await writeProfile(core, changes, '当前IM SDK不支持更新资料', false);
}

export async function getFriendAllowTypeFromIm(core: ServiceCore): Promise<FriendAllowType | null> {
  const record = await readOwnProfile(core);
  if (!record) return null;
  const text = toText(record['allowType']).trim();
  const upper = text.toUpperCase();
  if (text === 'AllowType_Type_AllowAny' || upper === 'ALLOW_TYPE_ALLOW_ANY') return 0;
  if (text === 'AllowType_Type_DenyAny' || upper === 'ALLOW_TYPE_DENY_ANY') return 2;
  return 1;
}

export async function setFriendAllowType(core: ServiceCore, allowType: number): Promise<void> {
  const allow =
    allowType === 0
      ? sdkType(core, 'ALLOW_TYPE_ALLOW_ANY', 'AllowType_Type_AllowAny')
      : allowType === 2
        ? sdkType(core, 'ALLOW_TYPE_DENY_ANY', 'AllowType_Type_DenyAny')
        : sdkType(core, 'ALLOW_TYPE_NEED_CONFIRM', 'AllowType_Type_NeedConfirm');
  await writeProfile(core, { allowType: allow }, '当前IM SDK不支持更新隐私设置', true);
}
