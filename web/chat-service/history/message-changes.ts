import type { ChatMessage } from '../messages/chat-message';
import { resolveGroupIdFromConversationId } from '../conversations/conversation-ids';
import { getGroupMemberProfile } from '../groups/group-members';
import { isRecord, toTrimmedText, type SdkRecord } from '../pickers/pickers';
import { ADMIN_REVOKE_FLAGS } from '../messages/revoke';
import { normalizeSdkErrorMessage } from '../sdk/sdk-errors';
import { sdkMethod, type ServiceCore } from '../sdk/service-core';

export interface RevokeOptions {
  adminRevoked?: boolean;
}

const MANAGER_ROLES = new Set(['Owner', 'Admin']);

function fail(text: string): never {
  throw new Error(text);
}

/** The SDK's own message behind a record: `sdkMessage`, else `rawMessage`. */
export function resolveSdkMessageInstance(message: Pick<ChatMessage, 'sdkMessage' | 'rawMessage'> | null | undefined): SdkRecord | null {
  if (!message) return null;
  if (isRecord(message.sdkMessage)) return message.sdkMessage;
  return isRecord(message.rawMessage) ? message.rawMessage : null;
}

async function ensureReady(core: ServiceCore): Promise<void> {
  if (!core.initialized && !(await core.init())) fail('IM初始化失败');
}

function changedMessage(answer: unknown, instance: SdkRecord): SdkRecord {
  const data = isRecord(answer) && 'data' in answer ? answer['data'] : answer;
  if (isRecord(data) && isRecord(data['message'])) return data['message'];
  return isRecord(data) ? data : instance;
}

/** What an edit or an administrator recall changes in place, so that a refusal can put it back. */
function snapshotOf(instance: SdkRecord): () => void {
  const hadPayload = 'payload' in instance;
  const payload = instance['payload'];
  const payloadHadText = isRecord(payload) && 'text' in payload;
  const text = isRecord(payload) ? payload['text'] : undefined;
  const hadCloudData = 'cloudCustomData' in instance;
  const cloudCustomData = instance['cloudCustomData'];
  const version = instance['version'];
  return () => {
    // The SDK took a newer copy from the cloud meanwhile (a peer's change): that copy stands.
    if (instance['version'] !== version) return;
    if (isRecord(payload)) {
      if (payloadHadText) payload['text'] = text;
      else delete payload['text'];
    }
    if (hadPayload) instance['payload'] = payload;
    else delete instance['payload'];
    if (hadCloudData) instance['cloudCustomData'] = cloudCustomData;
    else delete instance['cloudCustomData'];
  };
}

/**
 * The administrator road is only for the owner and the administrators of the message's group;
 * the marker would otherwise let any member blank another's message on every client.
 */
async function requireGroupManager(core: ServiceCore, message: ChatMessage): Promise<void> {
  const groupID = toTrimmedText(message.groupID) || resolveGroupIdFromConversationId(toTrimmedText(message.conversationID));
  const me = toTrimmedText(core.loginUserId);
  const member = groupID !== '' && me !== '' ? await getGroupMemberProfile(core, groupID, me) : null;
  if (!member || !MANAGER_ROLES.has(member.role)) fail('当前操作无权限');
}

export async function revokeChatMessage(core: ServiceCore, message: ChatMessage, options: RevokeOptions = {}): Promise<ChatMessage | null> {
  await ensureReady(core);
  const instance = resolveSdkMessageInstance(message);
  if (!instance) fail('当前消息缺少原始实例，暂时无法撤回');
  if (options.adminRevoked === true) {
    const modify = sdkMethod(core.tim, 'modifyMessage');
    if (!modify) fail('当前IM SDK不支持管理员撤回');
    await requireGroupManager(core, message);
    const restore = snapshotOf(instance);
    instance['cloudCustomData'] = JSON.stringify(ADMIN_REVOKE_FLAGS);
    let answer: unknown;
    try {
      answer = await modify(instance);
    } catch (error) {
      restore();
      throw new Error(normalizeSdkErrorMessage(error, '管理员撤回失败'));
    }
    const record = core.normalizeChatMessage(changedMessage(answer, instance));
    if (!record) fail('管理员撤回成功但消息解析失败');
    return record;
  }
  const revoke = sdkMethod(core.tim, 'revokeMessage');
  if (!revoke) fail('当前IM SDK不支持撤回消息');
  try {
    await revoke(instance);
    return null;
  } catch (error) {
    throw new Error(normalizeSdkErrorMessage(error, '撤回消息失败'));
  }
}

export async function modifyTextMessage(core: ServiceCore, message: ChatMessage, text: string): Promise<ChatMessage> {
  const next = toTrimmedText(text).replace(/\r\n/g, '\n').trim();
  if (next === '') fail('消息内容不能为空');
  await ensureReady(core);
  const instance = resolveSdkMessageInstance(message);
  if (!instance) fail('当前消息缺少原始实例，暂时无法编辑');
  const restore = snapshotOf(instance);
  const payload = isRecord(instance['payload']) ? instance['payload'] : {};
  payload['text'] = next;
  instance['payload'] = payload;
  const modify = sdkMethod(core.tim, 'modifyMessage');
  if (!modify) {
    restore();
    fail('当前IM SDK不支持编辑消息');
  }
  let answer: unknown;
  try {
    answer = await modify(instance);
  } catch (error) {
    restore();
    throw new Error(normalizeSdkErrorMessage(error, '编辑消息失败'));
  }
  const record = core.normalizeChatMessage(changedMessage(answer, instance));
  if (!record) fail('消息编辑成功但解析失败');
  return record;
}

export async function deleteChatMessages(core: ServiceCore, messages: ChatMessage[]): Promise<void> {
  const instances = messages.map(resolveSdkMessageInstance).filter((instance): instance is SdkRecord => instance !== null);
  if (instances.length === 0) fail('当前消息缺少原始实例，暂时无法删除');
  await ensureReady(core);
  const remove = sdkMethod(core.tim, 'deleteMessage');
  if (!remove) fail('当前IM SDK不支持删除消息');
  try {
    await remove(instances);
  } catch (error) {
    throw new Error(normalizeSdkErrorMessage(error, '删除消息失败'));
  }
}
