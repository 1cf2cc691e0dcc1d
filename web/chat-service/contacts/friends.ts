import { normalizeBlacklistUserIds, normalizeFriendApplicationList, normalizeFriendList, type FriendApplication, type FriendEntry } from './contact-records';
import { asRecord, firstPresent, isPresent, isRecord, toNumber, toTrimmedText } from '../pickers/pickers';
import { extractSdkErrorMessage } from '../sdk/sdk-errors';
import { errorMessageOf, normalizeUniqueUserIds, readyInstance, sdkMethod, sdkType, writableInstance, type ServiceCore, type SdkMethod } from '../sdk/service-core';

export interface AddFriendOptions {
  source?: string;
  wording?: string;
  remark?: string;
}

export interface AddFriendResult {
  code: number;
  message: string;
}

const SOURCE_PREFIX = 'AddSource_Type_';
const DEFAULT_SOURCE = 'AddSource_Type_vekta_k';

function fail(text: string): never {
  throw new Error(text);
}

async function read<T>(core: ServiceCore, method: string, empty: T, normalize: (answer: unknown) => T): Promise<T> {
  try {
    const call = sdkMethod(await readyInstance(core), method);
    if (!call) return empty;
    return normalize(await call());
  } catch (error) {
    core.warn(`[imService] ${method} failed`, { error: errorMessageOf(error) });
    return empty;
  }
}

/** A write whose every SDK failure shows as one fixed text. */
async function write(core: ServiceCore, method: string, unsupported: string, failure: string, run: (call: SdkMethod) => unknown): Promise<void> {
  const call = sdkMethod(await writableInstance(core), method);
  if (!call) fail(unsupported);
  try {
    await run(call);
  } catch {
    fail(failure);
  }
}

export function getFriendList(core: ServiceCore): Promise<FriendEntry[]> {
  return read(core, 'getFriendList', [], normalizeFriendList);
}

export function getFriendApplications(core: ServiceCore): Promise<FriendApplication[]> {
  return read(core, 'getFriendApplicationList', [], (answer) =>
    normalizeFriendApplicationList(answer, sdkType(core, 'SNS_APPLICATION_SENT_TO_ME', 'SNS_APPLICATION_SENT_TO_ME')),
  );
}

export function getBlacklistUserIds(core: ServiceCore): Promise<string[]> {
  return read(core, 'getBlacklist', [], normalizeBlacklistUserIds);
}

export async function acceptFriendApplication(core: ServiceCore, userID: string, remark = ''): Promise<void> {
  const id = toTrimmedText(userID);
  if (id === '') return;
  const note = toTrimmedText(remark);
  await write(core, 'acceptFriendApplication', '当前IM SDK不支持通过好友申请', 'IM通过好友申请失败', (accept) =>
    accept({ userID: id, ...(note !== '' ? { remark: note } : {}), type: sdkType(core, 'SNS_APPLICATION_AGREE_AND_ADD', 'Response_Action_AgreeAndAdd') }),
  );
}

export async function refuseFriendApplication(core: ServiceCore, userID: string): Promise<void> {
  const id = toTrimmedText(userID);
  if (id === '') return;
  await write(core, 'refuseFriendApplication', '当前IM SDK不支持拒绝好友申请', 'IM拒绝好友申请失败', (refuse) => refuse({ userID: id }));
}

export function addSourceTag(source: unknown): string {
  const text = toTrimmedText(source);
  if (text === '') return DEFAULT_SOURCE;
  return text.startsWith(SOURCE_PREFIX) ? text : `${SOURCE_PREFIX}${text}`;
}

function finiteOr(value: unknown, fallback: number): number {
  if (!isPresent(value)) return fallback;
  const number = toNumber(value);
  return Number.isFinite(number) ? number : fallback;
}

/** A refusal of the friend service comes back as a result code, not as an error. */
export async function addFriend(core: ServiceCore, userID: string, options: AddFriendOptions = {}): Promise<AddFriendResult> {
  const id = toTrimmedText(userID);
  if (id === '') fail('用户ID缺失');
  const add = sdkMethod(await writableInstance(core), 'addFriend');
  if (!add) fail('当前IM SDK不支持添加好友');
  const wording = toTrimmedText(options.wording);
  const remark = toTrimmedText(options.remark);
  try {
    const answer = await add({
      to: id,
      source: addSourceTag(options.source),
      ...(wording !== '' ? { wording } : {}),
      type: sdkType(core, 'SNS_ADD_TYPE_BOTH', 'Add_Type_Both'),
      ...(remark !== '' ? { remark } : {}),
    });
    const outer = asRecord(answer);
    const body = isPresent(outer['data']) ? asRecord(outer['data']) : outer;
    const inner = asRecord(body['data']);
    return {
      code: finiteOr(firstPresent(body['resultCode'], body['code'], inner['resultCode']), 0),
      message: toTrimmedText(firstPresent(body['resultInfo'], body['message'], body['msg'], inner['resultInfo'])),
    };
  } catch (error) {
    const record = asRecord(error);
    const data = asRecord(record['data']);
    const message = error instanceof Error ? extractSdkErrorMessage(error.message) : toTrimmedText(firstPresent(data['message'], data['msg'], record['message'], record['msg']));
    return { code: finiteOr(firstPresent(data['resultCode'], data['code'], record['code']), -1), message: message.trim() || '添加好友失败' };
  }
}

function listOf(data: unknown, keys: readonly string[]): unknown[] {
  if (Array.isArray(data)) return data;
  const record = asRecord(data);
  for (const key of keys) if (Array.isArray(record[key])) return record[key] as unknown[];
  return [];
}

export async function isFriend(core: ServiceCore, userID: string): Promise<boolean> {
  const id = toTrimmedText(userID);
  if (id === '') return false;
  const tim = await readyInstance(core);
  if (!tim) return false;
  const list = sdkMethod(tim, 'getFriendList');
  if (list) {
    try {
      const entries = listOf(asRecord(await list())['data'], ['list', 'friendList']);
      const listed = entries.filter(isRecord).some((entry) => toTrimmedText(firstPresent(entry['userID'], entry['userId'], entry['toUserID'])) === id);
      if (listed) return true;
    } catch (error) {
      core.warn('[imService] getFriendList fallback failed', { id, error: errorMessageOf(error) });
    }
  }
  const check = sdkMethod(tim, 'checkFriend');
  if (!check) return false;
  try {
    const answer = await check({ userIDList: [id], type: sdkType(core, 'SNS_CHECK_TYPE_BOTH', 'CheckResult_Type_Both') });
    const first = asRecord(listOf(asRecord(answer)['data'], ['list', 'checkResultList', 'successUserIDList'])[0]);
    const relation = toTrimmedText(firstPresent(first['resultType'], first['type'], first['relation']));
    return (
      relation === sdkType(core, 'SNS_TYPE_A_WITH_B', 'CheckResult_Type_AWithB') || relation === sdkType(core, 'SNS_TYPE_BOTH_WAY', 'CheckResult_Type_BothWay')
    );
  } catch (error) {
    core.warn('[imService] checkFriend failed', { id, error: errorMessageOf(error) });
    return false;
  }
}

export async function setFriendRemark(core: ServiceCore, userID: string, remark: string): Promise<void> {
  const id = toTrimmedText(userID);
  if (id === '') fail('用户ID缺失');
  const tim = await writableInstance(core);
  const text = toTrimmedText(remark);
  const update = sdkMethod(tim, 'updateFriend');
  const legacy = sdkMethod(tim, 'setFriendInfo');
  try {
    if (update) await update({ userID: id, remark: text });
    else if (legacy) await legacy({ userID: id, friendRemark: text, friendCustomInfo: null });
    else throw new Error('no remark call');
  } catch {
    fail('IM设置好友备注失败');
  }
}

export async function deleteFriend(core: ServiceCore, userID: string): Promise<void> {
  const id = toTrimmedText(userID);
  if (id === '') fail('用户ID缺失');
  const tim = await writableInstance(core);
  if (!core.sdkModule) fail('IM未初始化');
  const type = sdkType(core, 'SNS_DELETE_TYPE_BOTH', 'both');
  const remove = sdkMethod(tim, 'deleteFriend');
  const legacy = sdkMethod(tim, 'deleteFromFriendList');
  try {
    if (remove) await remove({ userIDList: [id], type });
    else if (legacy) await legacy({ userIDList: [id], deleteType: type });
    else throw new Error('no delete call');
  } catch {
    fail('IM删除好友失败');
  }
}

export async function addToBlacklist(core: ServiceCore, userIDs: unknown[]): Promise<void> {
  const ids = normalizeUniqueUserIds(userIDs);
  if (ids.length === 0) return;
  await write(core, 'addToBlacklist', '当前IM SDK不支持加入黑名单', 'IM拉黑失败', (block) => block({ userIDList: ids }));
}

export async function removeFromBlacklist(core: ServiceCore, userIDs: unknown[]): Promise<void> {
  const ids = normalizeUniqueUserIds(userIDs);
  if (ids.length === 0) return;
  await write(core, 'removeFromBlacklist', '当前IM SDK不支持移出黑名单', 'IM移出黑名单失败', (unblock) => unblock({ userIDList: ids }));
}
