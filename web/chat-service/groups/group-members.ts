import { bodyOf, normalizeGroupApplicationList, normalizeGroupMember, type GroupApplication, type GroupMember, type GroupMemberPage } from './group-records';
import { asRecord, isRecord, toNumber, toTrimmedText } from '../pickers/pickers';
import { errorMessageOf, readyInstance, sdkMethod, writableInstance, type ServiceCore } from '../sdk/service-core';

const MAX_PAGE = 100;

export function emptyMemberPage(): GroupMemberPage {
  return { list: [], nextSeq: '0', finished: true };
}

export async function getGroupMemberProfile(core: ServiceCore, groupID: string, userID: string): Promise<GroupMember | null> {
  const group = toTrimmedText(groupID);
  const user = toTrimmedText(userID);
  if (group === '' || user === '') return null;
  try {
    const read = sdkMethod(await readyInstance(core), 'getGroupMemberProfile');
    if (!read) return null;
    const answer = await read({ groupID: group, userIDList: [user] });
    const data = asRecord(asRecord(answer)['data']);
    const list = Array.isArray(data['memberList']) ? data['memberList'] : Array.isArray(asRecord(answer)['memberList']) ? asRecord(answer)['memberList'] : Array.isArray(answer) ? answer : [];
    const first = (list as unknown[]).find(isRecord);
    if (!first) return null;
    const found = normalizeGroupMember(first);
    const member = found.userID === '' ? { ...found, userID: user } : found;
    core.noteGroupMembers(group, [member]);
    return member;
  } catch (error) {
    core.warn('[imService] getGroupMemberProfile failed', { groupID: group, userID: user, error: errorMessageOf(error) });
    return null;
  }
}

function pageSize(count: unknown): number {
  const whole = Math.trunc(toNumber(count));
  if (!Number.isFinite(whole) || whole === 0) return MAX_PAGE;
  return Math.min(MAX_PAGE, Math.max(1, whole));
}

/** Community groups page by text positions; everything else by number. */
function offsetOf(cursor: unknown): number | string {
  if (typeof cursor === 'number') return Number.isFinite(cursor) && cursor > 0 ? cursor : 0;
  const text = toTrimmedText(cursor);
  if (text === '' || text === '0') return 0;
  if (/^\d+$/.test(text)) return Number(text);
  const number = Number(text);
  if (Number.isFinite(number) && number <= 0) return 0;
  return text;
}

export async function getGroupMemberList(core: ServiceCore, groupID: string, count: number = MAX_PAGE, cursor: number | string = 0): Promise<GroupMemberPage> {
  const group = toTrimmedText(groupID);
  if (group === '') return emptyMemberPage();
  try {
    const read = sdkMethod(await readyInstance(core), 'getGroupMemberList');
    if (!read) return emptyMemberPage();
    const answer = await read({ groupID: group, count: pageSize(count), offset: offsetOf(cursor) });
    const body = asRecord(bodyOf(answer));
    const members = (Array.isArray(body['memberList']) ? body['memberList'] : Array.isArray(body['userList']) ? body['userList'] : []) as unknown[];
    const nextSeq = ['offset', 'nextSeq', 'next'].map((key) => toTrimmedText(body[key])).find((text) => text !== '') ?? '0';
    const list = members.filter(isRecord).map(normalizeGroupMember).filter((member) => member.userID !== '');
    core.noteGroupMembers(group, list);
    return {
      list,
      nextSeq,
      finished: nextSeq === '0',
    };
  } catch (error) {
    core.warn('[imService] getGroupMemberList failed', { groupID: group, error: errorMessageOf(error) });
    return emptyMemberPage();
  }
}

export async function getGroupApplications(core: ServiceCore): Promise<GroupApplication[]> {
  try {
    const read = sdkMethod(await readyInstance(core), 'getGroupApplicationList');
    if (!read) return [];
    return normalizeGroupApplicationList(await read());
  } catch (error) {
    core.warn('[imService] getGroupApplicationList failed', { error: errorMessageOf(error) });
    return [];
  }
}

export async function handleGroupApplication(core: ServiceCore, application: GroupApplication, action: string, message = ''): Promise<void> {
  const agree = action === 'agree';
  const tim = await writableInstance(core);
  const handle = sdkMethod(tim, 'handleGroupApplication');
  if (!handle) throw new Error('当前IM SDK不支持处理群申请');
  const note = toTrimmedText(message);
  try {
    if (!isRecord(application?.rawApplication)) throw new Error('missing application');
    await handle({ handleAction: agree ? 'Agree' : 'Reject', ...(note !== '' ? { handleMessage: note } : {}), application: application.rawApplication });
  } catch {
    throw new Error(agree ? 'IM同意群申请失败' : 'IM拒绝群申请失败');
  }
}
