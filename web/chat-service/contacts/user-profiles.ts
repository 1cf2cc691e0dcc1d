import { normalizeUserProfileDetails, normalizeUserStatusList, type UserProfile } from './contact-records';
import { asRecord, isPresent, isRecord, toNumber, toTrimmedText } from '../pickers/pickers';
import { errorMessageOf, normalizeUniqueUserIds, readyInstance, sdkMethod, type ServiceCore } from '../sdk/service-core';

export const STATUS_QUERY_BATCH = 500;
export const SUBSCRIPTION_BATCH = 100;

export interface UserStatusFailure {
  userID: string;
  code: number;
  message: string;
}

export function splitUserIdBatches(ids: unknown[], size: number): string[][] {
  const unique = normalizeUniqueUserIds(ids);
  const step = Math.max(1, Math.floor(size) || 1);
  const batches: string[][] = [];
  for (let index = 0; index < unique.length; index += step) batches.push(unique.slice(index, index + step));
  return batches;
}

export function extractFailureUserList(answer: unknown): UserStatusFailure[] {
  const record = asRecord(answer);
  const data = isPresent(record['data']) ? asRecord(record['data']) : record;
  const list = Array.isArray(data['failureUserList']) ? data['failureUserList'] : [];
  return list.filter(isRecord).flatMap((entry) => {
    const userID = toTrimmedText(entry['userID']);
    const code = toNumber(entry['code']);
    return userID === '' ? [] : [{ userID, code: Number.isFinite(code) ? code : 0, message: toTrimmedText(entry['message']) }];
  });
}

export function logUserStatusFailures(core: ServiceCore, operation: string, answer: unknown): void {
  const failures = extractFailureUserList(answer);
  if (failures.length > 0) core.warn(`[imService] ${operation} partial failure`, failures);
}

/** Friend records first (their remarks win), then public profiles fill the gaps. */
export async function getUserProfiles(core: ServiceCore, userIDs: unknown[]): Promise<UserProfile[]> {
  const ids = normalizeUniqueUserIds(userIDs);
  if (ids.length === 0) return [];
  const tim = await readyInstance(core);
  if (!tim) return [];
  const merged = new Map<string, UserProfile>();
  const merge = (profiles: UserProfile[]) => {
    for (const profile of profiles) {
      const known = merged.get(profile.userID);
      if (!known) {
        merged.set(profile.userID, profile);
        continue;
      }
      for (const key of ['nick', 'avatar', 'signature', 'gender', 'location'] as const) if (known[key].trim() === '') known[key] = profile[key].trim();
    }
  };
  for (const method of ['getFriendProfile', 'getUserProfile']) {
    const read = sdkMethod(tim, method);
    if (!read) continue;
    try {
      merge(normalizeUserProfileDetails(await read({ userIDList: ids })));
    } catch (error) {
      core.warn(`[imService] ${method} failed`, { ids, error: errorMessageOf(error) });
    }
  }
  return [...merged.values()];
}

export async function getUserStatus(core: ServiceCore, userIDs: unknown[]): Promise<Map<string, number>> {
  const statuses = new Map<string, number>();
  const batches = splitUserIdBatches(userIDs, STATUS_QUERY_BATCH);
  if (batches.length === 0) return statuses;
  const read = sdkMethod(await readyInstance(core), 'getUserStatus');
  if (!read) return statuses;
  for (const batch of batches) {
    try {
      const answer = await read({ userIDList: batch });
      logUserStatusFailures(core, 'getUserStatus', answer);
      for (const status of normalizeUserStatusList(answer)) statuses.set(status.userID, status.statusType);
    } catch (error) {
      core.warn('[imService] getUserStatus failed', { batch, error: errorMessageOf(error) });
    }
  }
  return statuses;
}

/** Subscriptions never initialise the service: they only make sense for a running session. */
async function changeSubscriptions(core: ServiceCore, method: 'subscribeUserStatus' | 'unsubscribeUserStatus', userIDs: unknown[]): Promise<void> {
  const call = core.initialized ? sdkMethod(core.tim, method) : null;
  if (!call) return;
  for (const batch of splitUserIdBatches(userIDs, SUBSCRIPTION_BATCH)) {
    try {
      logUserStatusFailures(core, method, await call({ userIDList: batch }));
    } catch (error) {
      core.warn(`[imService] ${method} failed`, { batch, error: errorMessageOf(error) });
    }
  }
}

export function subscribeUserStatus(core: ServiceCore, userIDs: unknown[]): Promise<void> {
  return changeSubscriptions(core, 'subscribeUserStatus', userIDs);
}

export function unsubscribeUserStatus(core: ServiceCore, userIDs: unknown[]): Promise<void> {
  return changeSubscriptions(core, 'unsubscribeUserStatus', userIDs);
}

export async function unsubscribeAllUserStatus(core: ServiceCore): Promise<void> {
  const call = core.initialized ? sdkMethod(core.tim, 'unsubscribeUserStatus') : null;
  if (!call) return;
  try {
    logUserStatusFailures(core, 'unsubscribeUserStatus', await call());
  } catch (error) {
    core.warn('[imService] unsubscribeUserStatus failed', { mode: 'all', error: errorMessageOf(error) });
  }
}

export function isOnlineUserStatus(core: ServiceCore, statusType: number): boolean {
  const online = core.sdkModule?.TYPES['USER_STATUS_ONLINE'];
  return statusType === (typeof online === 'number' ? online : 1);
}
