import { isRecord, pickFirstString, toBoolean, toNumber, toTrimmedText, type SdkRecord } from './pickers';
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
  const revokerKeys = ['revoker', 'revokerAccount', 'revokerUserID'];
  const revoker = pickFirstString(merged, revokerKeys) || pickFirstString(raw, revokerKeys);
  if (revoker === '') return false;
  if (!(pickStableMessageNumber(raw, merged, ['sequence', 'seq', 'lastSequence']) > 0)) return false;
  return REVOKE_KEYS.some((key) => key in raw || key in merged);
}

