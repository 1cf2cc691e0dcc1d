import { isRecord } from './messages.js';

/**
 * Every field the vendor's SDK gives a profile, with its values for what the cloud holds none of;
 * a profile without a rule for friend requests is one that asks for confirmation, as the cloud
 * applies it.
 */
const PROFILE_DEFAULTS = {
  userID: '',
  nick: '',
  gender: 'Gender_Type_Unknown',
  birthday: 0,
  location: '',
  selfSignature: '',
  allowType: 'AllowType_Type_NeedConfirm',
  language: 0,
  avatar: '',
  messageSettings: 0,
  adminForbidType: 'AdminForbid_Type_None',
  level: 0,
  role: 0,
  lastUpdatedTime: 0,
  profileCustomField: [],
};

export function vendorProfile(record: unknown): Record<string, unknown> {
  return { ...structuredClone(PROFILE_DEFAULTS), ...(isRecord(record) ? record : {}) };
}

export function vendorProfiles(records: unknown): unknown {
  return Array.isArray(records) ? records.map(vendorProfile) : records;
}
