import { normalizeGroupList, type GroupEntry } from '../contacts/contact-records';
import { getGroupMemberProfile } from './group-members';
import {
  bodyOf,
  buildGroupProfile,
  GROUP_CUSTOM_FIELD_KEYS,
  normalizeGroupInfo,
  readGroupAttributes,
  type GroupInfo,
  type GroupMember,
  type GroupProfile,
  type SelfStanding,
} from './group-records';
import { asRecord, firstPresent, isRecord, pickFirstString, toNumber, toTrimmedText, type SdkRecord } from '../pickers/pickers';
import { errorMessageOf, normalizeUniqueUserIds, readyInstance, sdkMethod, type ServiceCore } from '../sdk/service-core';

function numberOr0(value: unknown): number {
  const number = toNumber(value);
  return Number.isFinite(number) ? number : 0;
}

export async function getGroupList(core: ServiceCore): Promise<GroupEntry[]> {
  try {
    const read = sdkMethod(await readyInstance(core), 'getGroupList');
    if (!read) return [];
    const answer = await read();
    core.noteGroupOwners(asRecord(bodyOf(answer))['groupList'] ?? bodyOf(answer));
    return normalizeGroupList(answer);
  } catch (error) {
    core.warn('[imService] getGroupList failed', { error: errorMessageOf(error) });
    return [];
  }
}

/** Every attribute of the group; no `init` here, the profile reads have run it. */
export async function getGroupAttributes(core: ServiceCore, groupID: string): Promise<Record<string, string>> {
  const id = toTrimmedText(groupID);
  const read = sdkMethod(core.tim, 'getGroupAttributes');
  if (id === '' || !read) return {};
  try {
    return readGroupAttributes(await read({ groupID: id, keyList: [] }));
  } catch (error) {
    core.warn('[imService] getGroupAttributes failed', { groupID: id, error: errorMessageOf(error) });
    return {};
  }
}

function standingOf(record: SdkRecord, member: GroupMember | null): SelfStanding {
  const self = [record['selfInfo'], record['selfProfile'], record['memberInfo']].find(isRecord) ?? {};
  if (member) return { role: member.role, selfMuteTime: member.muteTime, selfNameCard: member.nameCard };
  return {
    role: toTrimmedText(firstPresent(record['role'], record['memberRole'], self['role'], self['memberRole'])),
    selfMuteTime: numberOr0(firstPresent(self['muteTime'], self['shutupTime'], self['muteUntil'])),
    selfNameCard: toTrimmedText(firstPresent(self['nameCard'], self['cardName'])),
  };
}

export async function getGroupProfile(core: ServiceCore, groupID: string): Promise<GroupProfile | null> {
  const id = toTrimmedText(groupID);
  if (id === '') return null;
  try {
    const read = sdkMethod(await readyInstance(core), 'getGroupProfile');
    if (!read) return null;
    const answer = await read({ groupID: id, groupCustomFieldFilter: [...GROUP_CUSTOM_FIELD_KEYS] });
    const outer = asRecord(answer);
    const data = isRecord(outer['data']) ? outer['data'] : null;
    const group = [data?.['group'], outer['group']].find(isRecord) ?? (isRecord(answer) ? answer : null);
    if (!group) return null;
    const record = data ? { ...data, ...group } : group;
    core.noteGroupOwners({ ...record, groupID: pickFirstString(record, ['groupID', 'groupId']) || id });
    const attributes = await getGroupAttributes(core, id);
    const me = toTrimmedText(core.loginUserId);
    const member = me !== '' ? await getGroupMemberProfile(core, id, me) : null;
    let groupType = pickFirstString(record, ['type', 'groupType']);
    if (groupType === '') groupType = (await getGroupList(core)).find((entry) => entry.groupID === id)?.groupType ?? '';
    return buildGroupProfile(id, record, standingOf(record, member), groupType, attributes, ['joinOption', 'groupAddOpt']);
  } catch (error) {
    core.warn('[imService] getGroupProfile failed', { groupID: id, error: errorMessageOf(error) });
    return null;
  }
}

/** Any existing group, member or not; no member lookup and no type fallback. */
export async function searchGroupByID(core: ServiceCore, groupID: string): Promise<GroupProfile | null> {
  const id = toTrimmedText(groupID);
  if (id === '') return null;
  try {
    const search = sdkMethod(await readyInstance(core), 'searchGroupByID');
    if (!search) return null;
    const body = asRecord(bodyOf(await search(id)));
    const group = [body['group'], body['groupInfo'], body['groupProfile'], body['profile']].find(isRecord) ?? body;
    if (Object.keys(group).length === 0) return null;
    const record = { ...body, ...group };
    const attributes = await getGroupAttributes(core, id);
    const standing: SelfStanding = {
      role: pickFirstString(record, ['role', 'memberRole']),
      selfMuteTime: numberOr0(firstPresent(record['muteTime'], record['shutupTime'], record['muteUntil'])),
      selfNameCard: pickFirstString(record, ['nameCard', 'cardName']),
    };
    return buildGroupProfile(id, record, standing, pickFirstString(record, ['type', 'groupType']), attributes, ['joinOption', 'groupAddOpt', 'addOpt']);
  } catch {
    return null;
  }
}

/** The vendor SDK has no batch group read; the stand-in neither, so this usually answers nothing. */
export async function getGroupsInfo(core: ServiceCore, groupIDs: string[]): Promise<GroupInfo[]> {
  const ids = normalizeUniqueUserIds(groupIDs);
  if (ids.length === 0) return [];
  try {
    const read = sdkMethod(await readyInstance(core), 'getGroupsInfo');
    if (!read) return [];
    const body = bodyOf(await read({ groupIDList: ids }));
    const record = asRecord(body);
    const list = [record['groupList'], record['data'], record['list'], body].find(Array.isArray) ?? [];
    return (list as unknown[]).filter(isRecord).flatMap((item) => normalizeGroupInfo(item) ?? []);
  } catch (error) {
    core.warn('[imService] getGroupsInfo failed', { groupIDs: ids, error: errorMessageOf(error) });
    return [];
  }
}
