import { asRecord, isRecord, pickFirstString, toBoolean, toNumber, toTrimmedText, type SdkRecord } from './pickers';
import { pickStableMessageNumber } from './stable-number';

/** The program's own recall marker, the whole cloud custom data of an administrator's recall. */
export interface RevokeFlags {
  isRevoke: boolean;
  revokeByAdmin: boolean;
}

export const ADMIN_REVOKE_FLAGS: RevokeFlags = { isRevoke: true, revokeByAdmin: true };

export function resolveRevokeFlags(record: unknown): RevokeFlags {
  const none = { isRevoke: false, revokeByAdmin: false };
  if (!isRecord(record)) return none;
  const text = toTrimmedText(record['cloudCustomData']);
  if (text === '') return none;
  try {
    const parsed: unknown = JSON.parse(text);
    if (!isRecord(parsed)) return none;
    return { isRevoke: toBoolean(parsed['isRevoke']), revokeByAdmin: toBoolean(parsed['revokeByAdmin']) };
  } catch {
    return none;
  }
}

const REVOKER_KEYS = ['revoker', 'revokerAccount', 'revokerUserID'];

/**
 * Whether an administrator recalled the message. Any sender can put the marker into the cloud
 * data of a new message, so it counts only on a message the cloud reports as changed (edited,
 * as the administrator's recall is, or recalled) and not when its own sender recalled it.
 */
export function isRecalledByAdmin(record: unknown): boolean {
  if (!isRecord(record) || !resolveRevokeFlags(record).revokeByAdmin) return false;
  if (record['isModified'] !== true && record['isRevoked'] !== true) return false;
  const revoker = pickFirstString(record, REVOKER_KEYS) || pickFirstString(asRecord(record['revokerInfo']), ['userID', 'userId']);
  return revoker === '' || revoker !== pickFirstString(record, ['from', 'fromAccount', 'sender']);
}

export function isMessageMarkedRevoked(record: unknown): boolean {
  if (!isRecord(record)) return false;
  if (record['isRevoked'] === true) return true;
  if (resolveRevokeFlags(record).isRevoke) return true;
  if (toNumber(record['isPlaceMessage'], -1) === 2) return true;
  if (toNumber(record['msgFlagBits'], -1) === 8) return true;
  return toNumber(record['lastMessageFlag'], -1) === 8;
}

const REVOKE_KEYS = ['revoker', 'revokerInfo', 'revokeReason'];

/** A bare record that only reports a recall: no element type, no payload, a revoker and a sequence. */
export function isStandaloneRevokeEventRecord(raw: SdkRecord, merged: SdkRecord, payload: SdkRecord, elemType: string): boolean {
  if (elemType !== '' || Object.keys(payload).length > 0) return false;
  const revoker = pickFirstString(merged, REVOKER_KEYS) || pickFirstString(raw, REVOKER_KEYS);
  if (revoker === '') return false;
  if (!(pickStableMessageNumber(raw, merged, ['sequence', 'seq', 'lastSequence']) > 0)) return false;
  return REVOKE_KEYS.some((key) => key in raw || key in merged);
}

