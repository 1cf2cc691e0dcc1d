import { asRecord, firstPresent, isPresent, isRecord, toNumber, toTrimmedText } from '../pickers/pickers';
import { extractSdkErrorMessage, normalizeSdkErrorMessage } from '../sdk/sdk-errors';
import { sdkMethod, sdkType, writableInstance, type ServiceCore, type SdkMethod } from '../sdk/service-core';

export interface CreateGroupOptions {
  groupType: string;
  groupName: string;
  memberUserIDs: string[];
  faceUrl?: string;
}

export interface GroupProfileUpdate {
  groupID: string;
  name?: string;
  avatar?: string;
  notification?: string;
  introduction?: string;
  muteAllMembers?: boolean;
  joinOption?: string;
  inviteOption?: string;
  customInfo?: Record<string, string>;
}

export interface GroupCreatedNotice {
  groupID: string;
  groupType: string;
  opUser: string;
}

const SDK_GROUP_TYPES: Record<string, string> = { Work: 'Private', Meeting: 'ChatRoom' };

function fail(text: string): never {
  throw new Error(text);
}

function idList(ids: unknown): string[] {
  return Array.isArray(ids) ? ids.map(toTrimmedText).filter((id) => id !== '') : [];
}

/** Readiness, the method, the call and the error mapping shared by the group writes. */
async function callGroup(core: ServiceCore, method: string, unsupported: string, fallback: string, run: (call: SdkMethod) => Promise<unknown>): Promise<unknown> {
  const tim = await writableInstance(core);
  const call = sdkMethod(tim, method);
  if (!call) fail(unsupported);
  try {
    return await run(call);
  } catch (error) {
    throw new Error(normalizeSdkErrorMessage(error, fallback));
  }
}

export async function createGroup(core: ServiceCore, options: CreateGroupOptions): Promise<string> {
  const type = toTrimmedText(options.groupType);
  const name = toTrimmedText(options.groupName);
  const members = [...new Set(idList(options.memberUserIDs))];
  if (type === '') fail('群类型缺失');
  if (name === '') fail('群名称缺失');
  if (members.length < 2) fail('至少选择 2 位好友');
  const avatar = toTrimmedText(options.faceUrl);
  const groupID = await callGroup(core, 'createGroup', '当前IM SDK不支持创建群聊', '创建群聊失败', async (create) => {
    const answer = await create({ type: SDK_GROUP_TYPES[type] ?? type, name, ...(avatar !== '' ? { avatar } : {}), memberList: members.map((userID) => ({ userID })) });
    const outer = asRecord(answer);
    const body = isPresent(outer['data']) ? asRecord(outer['data']) : outer;
    const data = asRecord(body['data']);
    const group = [body['group'], data['group']].find(isRecord) ?? {};
    const id = toTrimmedText(firstPresent(body['groupID'], body['groupId'], data['groupID'], data['groupId'], group['groupID'], group['groupId']));
    if (id === '') fail('创建群聊成功但未返回群ID');
    return id;
  });
  return groupID as string;
}

export async function sendGroupCreateMessage(core: ServiceCore, notice: GroupCreatedNotice): Promise<void> {
  const groupID = toTrimmedText(notice.groupID);
  if (groupID === '') return;
  try {
    if (!core.initialized && !(await core.init())) return;
    if (!core.tim || !core.sdkModule) return;
    const create = sdkMethod(core.tim, 'createCustomMessage');
    const send = sdkMethod(core.tim, 'sendMessage');
    if (!create || !send) return;
    const community = toTrimmedText(notice.groupType) === 'Community';
    const data = JSON.stringify({
      businessID: 'group_create',
      version: 4,
      opUser: toTrimmedText(notice.opUser) || '我',
      content: community ? '创建社群' : '创建群组',
      cmd: community ? 1 : 0,
    });
    const message = create({
      to: groupID,
      conversationType: sdkType(core, 'CONV_GROUP', 'GROUP'),
      payload: { data, description: '[群聊创建成功]', extension: 'group_create' },
    });
    await send(message);
  } catch {
    // The group exists whether or not its notice was posted.
  }
}

export async function joinGroup(core: ServiceCore, groupID: string, message = ''): Promise<void> {
  const id = toTrimmedText(groupID);
  if (id === '') fail('群ID不能为空');
  const note = toTrimmedText(message);
  await callGroup(core, 'joinGroup', '当前IM SDK不支持加入群聊', '加入群聊失败', async (join) => {
    const answer = await join({ groupID: id, ...(note !== '' ? { applyMessage: note } : {}) });
    const outer = asRecord(answer);
    const body = isPresent(outer['data']) ? asRecord(outer['data']) : outer;
    const code = firstPresent(body['code'], body['resultCode']);
    if (typeof code === 'number' && code !== 0) throw { code, message: firstPresent(body['message'], body['msg'], body['resultInfo']) };
  });
}

export async function quitGroup(core: ServiceCore, groupID: string): Promise<void> {
  const id = toTrimmedText(groupID);
  if (id === '') fail('群ID不能为空');
  await callGroup(core, 'quitGroup', '当前IM SDK不支持退出群聊', '退出群聊失败', (quit) => Promise.resolve(quit(id)));
}

export async function dismissGroup(core: ServiceCore, groupID: string): Promise<void> {
  const id = toTrimmedText(groupID);
  if (id === '') fail('群ID不能为空');
  await callGroup(core, 'dismissGroup', '当前IM SDK不支持解散群聊', '解散群聊失败', (dismiss) => Promise.resolve(dismiss(id)));
}

/** Sends only the given fields; SDK refusals are shown in the SDK's own words. */
export async function updateGroupProfile(core: ServiceCore, update: GroupProfileUpdate): Promise<void> {
  const groupID = toTrimmedText(update.groupID);
  if (groupID === '') fail('群ID缺失');
  const tim = await writableInstance(core);
  const call = sdkMethod(tim, 'updateGroupProfile');
  if (!call) fail('当前IM SDK不支持更新群资料');
  const options: Record<string, unknown> = {};
  for (const key of ['name', 'avatar', 'notification', 'introduction', 'muteAllMembers'] as const) if (key in update) options[key] = update[key];
  for (const key of ['joinOption', 'inviteOption'] as const) if (key in update) options[key] = toTrimmedText(update[key]);
  const fields = Object.entries(update.customInfo ?? {})
    .map(([key, value]) => ({ key: key.trim(), value: toTrimmedText(value) }))
    .filter((field) => field.key !== '');
  if (fields.length > 0) options['groupCustomField'] = fields;
  if (Object.keys(options).length === 0) return;
  try {
    await call({ groupID, ...options });
  } catch (error) {
    const record = asRecord(error);
    const data = asRecord(record['data']);
    const text = error instanceof Error ? extractSdkErrorMessage(error.message) : toTrimmedText(firstPresent(data['message'], data['msg'], record['message'], record['msg']));
    throw new Error(text.trim() || 'IM同步失败');
  }
}

export async function addGroupMembers(core: ServiceCore, groupID: string, userIDs: string[]): Promise<void> {
  const id = toTrimmedText(groupID);
  const users = idList(userIDs);
  if (id === '' || users.length === 0) fail('邀请成员参数无效');
  await callGroup(core, 'addGroupMember', '当前IM SDK不支持邀请成员', '邀请成员失败', (add) => Promise.resolve(add({ groupID: id, userIDList: users })));
}

export async function deleteGroupMembers(core: ServiceCore, groupID: string, userIDs: string[]): Promise<void> {
  const id = toTrimmedText(groupID);
  const users = idList(userIDs);
  if (id === '' || users.length === 0) fail('移除成员参数无效');
  await callGroup(core, 'deleteGroupMember', '当前IM SDK不支持移除群成员', '移除成员失败', (remove) => Promise.resolve(remove({ groupID: id, userIDList: users })));
}

export async function changeGroupOwner(core: ServiceCore, groupID: string, userID: string): Promise<void> {
  const id = toTrimmedText(groupID);
  const owner = toTrimmedText(userID);
  if (id === '' || owner === '') fail('转让群主参数无效');
  await callGroup(core, 'changeGroupOwner', '当前IM SDK不支持转让群主', '转让群主失败', (change) => Promise.resolve(change({ groupID: id, newOwnerID: owner })));
}

export async function muteGroupMember(core: ServiceCore, groupID: string, userID: string, seconds: number): Promise<void> {
  const id = toTrimmedText(groupID);
  const user = toTrimmedText(userID);
  if (id === '' || user === '') fail('禁言参数无效');
  const whole = Math.trunc(toNumber(seconds));
  const muteTime = Number.isFinite(whole) && whole > 0 ? whole : 0;
  await callGroup(core, 'setGroupMemberMuteTime', '当前IM SDK不支持群成员禁言', '禁言失败', (mute) => Promise.resolve(mute({ groupID: id, userID: user, muteTime })));
}

export async function setGroupMemberRole(core: ServiceCore, groupID: string, userID: string, role: string): Promise<void> {
  const id = toTrimmedText(groupID);
  const user = toTrimmedText(userID);
  const wanted = toTrimmedText(role);
  if (id === '' || user === '' || (wanted !== 'Admin' && wanted !== 'Member')) fail('管理员参数无效');
  await callGroup(core, 'setGroupMemberRole', '当前IM SDK不支持设置管理员', wanted === 'Admin' ? '添加管理员失败' : '取消管理员失败', (set) =>
    Promise.resolve(set({ groupID: id, userID: user, role: wanted })),
  );
}

/** An empty name card is sent as it is; the vendor SDK refuses it as a parameter error. */
export async function setGroupMemberNameCard(core: ServiceCore, groupID: string, userID: string, nameCard: string): Promise<void> {
  const id = toTrimmedText(groupID);
  const user = toTrimmedText(userID);
  if (id === '' || user === '') fail('群昵称参数无效');
  await callGroup(core, 'setGroupMemberNameCard', '当前IM SDK不支持设置群昵称', '群昵称保存失败', (set) =>
    Promise.resolve(set({ groupID: id, userID: user, nameCard: toTrimmedText(nameCard) })),
  );
}
