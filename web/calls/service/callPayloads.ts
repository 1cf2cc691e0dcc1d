/** Readers of the call engine's event records, which spell their fields in several ways. */

export type EngineRecord = Record<string, unknown>;

export function asRecord(value: unknown): EngineRecord {
  return typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as EngineRecord) : {};
}

export function text(value: unknown): string {
  if (typeof value === 'string') return value.trim();
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  return '';
}

export function firstText(record: EngineRecord, keys: readonly string[]): string {
  for (const key of keys) {
    const value = text(record[key]);
    if (value !== '') return value;
  }
  return '';
}

function idOfItem(item: unknown): string {
  if (typeof item === 'string' || typeof item === 'number') return text(item);
  return firstText(asRecord(item), ['userID', 'userId', 'userid', 'id']);
}

export function idListOf(value: unknown): string[] {
  return Array.isArray(value) ? value.map(idOfItem).filter((id) => id !== '') : [];
}

/** The first non-empty id list among the keys. */
export function firstIdList(record: EngineRecord, keys: readonly string[]): string[] {
  for (const key of keys) {
    const list = idListOf(record[key]);
    if (list.length > 0) return list;
  }
  return [];
}

export function unique(ids: Iterable<string>): string[] {
  return [...new Set([...ids].map((id) => id.trim()).filter((id) => id !== ''))];
}

export const CALL_ID_KEYS = ['callId', 'callID', 'roomID', 'roomId', 'strRoomID'] as const;
export const INVITEE_KEYS = ['calleeIdList', 'calleeList', 'userIDList', 'userIdList', 'inviteeList', 'inviteeIDList', 'inviteeIdList'] as const;
export const EVENT_USER_KEYS = ['userID', 'userId', 'inviteeID', 'inviteeId', 'calleeId'] as const;
export const EVENT_USER_LIST_KEYS = ['userIDList', 'userIdList', 'calleeIdList', 'calleeList', 'inviteeList', 'inviteeIDList', 'inviteeIdList'] as const;
export const PLAYER_LIST_KEYS = ['playerList', 'userList', 'participantList'] as const;
/** The engine's own fields that name who placed a call. */
export const INVITER_KEYS = ['callerId', 'callerID', 'inviter', 'inviterID', 'sponsor', 'sponsorID', 'operatorId', 'operatorID'] as const;

export function eventCallId(payload: EngineRecord): string {
  return firstText(payload, CALL_ID_KEYS);
}

/** The call id in an engine operation's answer, which wraps what the engine says in `data`. */
export function answerCallId(answer: unknown): string {
  const record = asRecord(answer);
  return firstText(record, ['callId', 'callID']) || firstText(asRecord(record['data']), ['callId', 'callID']);
}

/**
 * Voice volumes by user. The engine reports one user at a time, its figure in the field its own
 * table calls "isVideoAvailable"; a list of users (the payload itself, `userVolumes` or `volumeMap`)
 * is read as well. Null when the payload names nobody.
 */
export function voiceVolumesOf(raw: unknown): { volumes: Map<string, number>; complete: boolean } | null {
  const payload = asRecord(raw);
  const list: unknown[] | null = Array.isArray(raw) ? raw : Array.isArray(payload['userVolumes']) ? payload['userVolumes'] : Array.isArray(payload['volumeMap']) ? payload['volumeMap'] : null;
  const figureOf = (entry: EngineRecord) => {
    for (const key of ['volume', 'userVolume', 'value', 'isVideoAvailable']) {
      const value = entry[key];
      if (typeof value === 'number' || (typeof value === 'string' && value.trim() !== '')) return Number(value);
    }
    return Number.NaN;
  };
  const volumes = new Map<string, number>();
  for (const entry of (list ?? [payload]).map(asRecord)) {
    const userId = firstText(entry, ['userID', 'userId']);
    if (userId !== '') volumes.set(userId, figureOf(entry));
  }
  return volumes.size === 0 ? null : { volumes, complete: list !== null };
}

export function eventUserIds(payload: EngineRecord): string[] {
  return unique([firstText(payload, EVENT_USER_KEYS), ...firstIdList(payload, EVENT_USER_LIST_KEYS)]);
}

/** The invitation's user data: a record taken as it is, JSON text parsed, anything else empty. */
export function userDataOf(value: unknown): EngineRecord {
  if (typeof value === 'object' && value !== null) return asRecord(value);
  if (typeof value !== 'string') return {};
  try {
    return asRecord(JSON.parse(value));
  } catch {
    return {};
  }
}

export function isVideoType(payload: EngineRecord): boolean {
  const inviteData = asRecord(payload['inviteData']);
  for (const value of [inviteData['callType'], payload['callType'], payload['callMediaType'], payload['type']]) {
    if (value === undefined || value === null || value === '') continue;
    return Number(value) === 2;
  }
  return false;
}
