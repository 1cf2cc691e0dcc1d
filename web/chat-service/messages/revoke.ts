import { asRecord, isRecord, pickFirstString, toBoolean, toNumber, toTrimmedText, type SdkRecord } from '../pickers/pickers';
import { resolveGroupIdFromConversationId } from '../conversations/conversation-ids';
import type { ReaderContext } from '../pickers/sender';
import { pickStableMessageNumber } from '../pickers/stable-number';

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
const SENDER_KEYS = ['from', 'fromAccount', 'sender'];
const MANAGER_ROLES = new Set(['Owner', 'Admin']);

/** Who the cloud says recalled the message; empty when it names no one. */
export function resolveRecallOperator(record: unknown): string {
  return pickFirstString(record, REVOKER_KEYS) || pickFirstString(asRecord(asRecord(record)['revokerInfo']), ['userID', 'userId']);
}

function groupIdOf(record: SdkRecord): string {
  const named = pickFirstString(record, ['groupID', 'groupId']);
  if (named !== '') return named;
  const fromConversation = resolveGroupIdFromConversationId(pickFirstString(record, ['conversationID', 'conversationId']));
  if (fromConversation !== '') return fromConversation;
  return toTrimmedText(record['conversationType']).toUpperCase() === 'GROUP' ? toTrimmedText(record['to']) : '';
}

function isGroupManager(reader: ReaderContext, groupID: string, userID: string): boolean {
  if (groupID === '') return false;
  if ((reader.groupOwnerOf?.(groupID) ?? '') === userID) return true;
  return MANAGER_ROLES.has(reader.groupRoleOf?.(groupID, userID) ?? '');
}

/**
 * Who recalled a group message, as far as the cloud vouches for it. The SDK does not say who
 * modified a message, so the administrator's marker in the cloud data proves nothing: any member
 * can edit it into an own message. Only a recall the cloud reports with an operator other than
 * the sender, whom this client knows as the group's owner or an administrator, is a manager's;
 * a marker without such a recall, or another operator whose standing is not known, is "unknown".
 */
export function resolveGroupRecallBy(record: unknown, reader: ReaderContext): 'manager' | 'sender' | 'unknown' {
  const source = asRecord(record);
  const operator = resolveRecallOperator(source);
  const sender = pickFirstString(source, SENDER_KEYS);
  if (operator !== '' && operator !== sender) {
    return source['isRevoked'] === true && isGroupManager(reader, groupIdOf(source), operator) ? 'manager' : 'unknown';
  }
  if (operator === '' && resolveRevokeFlags(source).revokeByAdmin) return 'unknown';
  return 'sender';
}

/** A group message recalled by someone other than its sender, whose standing this client has not seen yet. */
export function recallOperatorToLearn(record: unknown, reader: ReaderContext): { groupID: string; userID: string } | null {
  const source = asRecord(record);
  const operator = resolveRecallOperator(source);
  const groupID = groupIdOf(source);
  if (source['isRevoked'] !== true || operator === '' || groupID === '' || operator === pickFirstString(source, SENDER_KEYS)) return null;
  if ((reader.groupOwnerOf?.(groupID) ?? '') === operator || (reader.groupRoleOf?.(groupID, operator) ?? '') !== '') return null;
  return { groupID, userID: operator };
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

