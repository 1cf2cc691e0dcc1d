import type { ConversationItem, ImService, MyProfileBasic } from '../../chat-service';
import type { FriendListItem } from '../../home/state/conversationRows';
import type { OssUploadResult } from '../../shell/profile/profileApi';
import type { GroupRegistryService } from '../services/groupRegistryApi';
import { trimmedThrownTextOr } from '../../shell/errorText';

export type CreateGroupType = 'Work' | 'Public' | 'Meeting' | 'Community';

export const GROUP_TYPE_OPTIONS: readonly { value: CreateGroupType; title: string; description: string }[] = [
  { value: 'Work', title: '好友工作群', description: '适合好友/同事的小范围群聊' },
  { value: 'Public', title: '公开群', description: '可用于公开加入/审核加入的群聊场景' },
  { value: 'Meeting', title: '会议群', description: '适合临时会议/活动讨论' },
  { value: 'Community', title: '社群', description: '适合大群与话题类社群（若服务端支持）' },
];

export interface CreateGroupRequest {
  groupType: CreateGroupType;
  groupName: string;
  memberIds: string[];
  avatarFile?: File;
}

export function friendShownName(friend: Partial<FriendListItem>): string {
  return [friend.remark, friend.nick, friend.name, friend.userId].map((value) => (value ?? '').trim()).find((value) => value !== '') ?? '好友';
}

export interface GroupCreationDeps {
  im: Pick<ImService, 'createGroup' | 'getConversation' | 'sendGroupCreateMessage' | 'getMyProfileBasic' | 'dismissGroup' | 'sessionEpoch'>;
  registry: Pick<GroupRegistryService, 'checkCanCreate' | 'register' | 'destroy'>;
  upload: (file: File) => Promise<OssUploadResult>;
  drawAvatar: (titles: string[]) => Promise<File>;
  friends: () => readonly Partial<FriendListItem>[];
  /** Shown to the user once the group is registered; a failure here is only logged. */
  afterCreated: (groupId: string) => Promise<void>;
  wait: (ms: number) => Promise<void>;
  log: (message: string, detail: unknown) => void;
}

export class GroupCreationError extends Error {}

/** Tries of the new group's conversation, which the chat service may list a moment later. */
export const CONVERSATION_TRIES = 5;
export const CONVERSATION_RETRY_MS = 300;

interface UnregisteredGroup {
  key: string;
  groupId: string;
  url: string;
  ossId: string;
}

/**
 * The creation of a registered group: allowed by the backend, avatar uploaded, chat group created,
 * its notice posted, and last the registry entry; a group the registry refuses is destroyed again.
 * When neither the registry nor the chat service could remove such a group, the next attempt of
 * the same request registers it instead of creating a second group.
 */
export function createGroupCreation(deps: GroupCreationDeps) {
  let unregistered: UnregisteredGroup | null = null;

  function keyOf(request: CreateGroupRequest, memberIds: string[]): string {
    return JSON.stringify([request.groupType, request.groupName, [...memberIds].sort(), request.avatarFile?.name ?? '', request.avatarFile?.size ?? 0]);
  }

  async function ownIdentity(): Promise<string> {
    const own: MyProfileBasic | null = await deps.im.getMyProfileBasic().catch(() => null);
    return own?.nick?.trim() || own?.userId?.trim() || '我';
  }

  async function uploadAvatar(request: CreateGroupRequest, memberIds: string[], ownName: string): Promise<OssUploadResult> {
    if (request.avatarFile) return deps.upload(request.avatarFile);
    const rows = deps.friends();
    const titles = [ownName, ...memberIds.map((id) => {
      const row = rows.find((friend) => (friend.userId ?? '').trim() === id);
      return [row?.remark, row?.nick, row?.name].map((value) => (value ?? '').trim()).find((value) => value !== '') ?? id;
    })];
    return deps.upload(await deps.drawAvatar(titles));
  }

  async function waitForConversation(groupId: string): Promise<ConversationItem | null> {
    for (let attempt = 0; attempt < CONVERSATION_TRIES; attempt += 1) {
      const conversation = await deps.im.getConversation(`GROUP${groupId}`).catch(() => null);
      if (conversation) return conversation;
      if (attempt < CONVERSATION_TRIES - 1) await deps.wait(CONVERSATION_RETRY_MS);
    }
    deps.log('[groupCreation] the new group conversation is not listed yet; registering by id', groupId);
    return null;
  }

  async function register(request: CreateGroupRequest, group: UnregisteredGroup): Promise<void> {
    try {
      await deps.registry.register({ imGroupId: group.groupId, groupType: request.groupType, groupName: request.groupName, faceUrl: group.url, faceOssId: group.ossId });
    } catch (error) {
      try {
        await deps.registry.destroy(group.groupId);
        unregistered = null;
      } catch (destroyError) {
        deps.log('[groupCreation] destroy of the unregistered group failed', destroyError);
        // The registry could not remove it either: the chat group itself must not outlive the failure.
        try {
          await deps.im.dismissGroup(group.groupId);
          unregistered = null;
        } catch (dismissError) {
          deps.log('[groupCreation] dissolve of the unregistered group failed', dismissError);
        }
      }
      throw new GroupCreationError(`业务端登记失败，建群已终止：${trimmedThrownTextOr(error, '未知错误')}`);
    }
    unregistered = null;
  }

  /** Resolves with the new group id; rejects with a text ready for display. */
  async function create(request: CreateGroupRequest): Promise<string> {
    const memberIds = [...new Set(request.memberIds.map((id) => id.trim()).filter((id) => id !== ''))];
    if (memberIds.length < 2) throw new GroupCreationError('至少选择 2 位好友');
    const key = keyOf(request, memberIds);
    // The group is its creator's: once the creator signs out, no step of it is taken as the account
    // signed in since, who would create a group of the creator's friends.
    const session = deps.im.sessionEpoch;
    const stillSignedIn = () => {
      if (deps.im.sessionEpoch !== session) throw new GroupCreationError('账号已退出，建群已终止');
    };
    let group = unregistered?.key === key ? unregistered : null;
    if (!group) {
      await deps.registry.checkCanCreate();
      const ownName = await ownIdentity();
      const uploaded = await uploadAvatar(request, memberIds, ownName);
      stillSignedIn();
      const groupId = await deps.im.createGroup({ groupType: request.groupType, groupName: request.groupName, faceUrl: uploaded.url, memberUserIDs: memberIds });
      group = { key, groupId, url: uploaded.url, ossId: uploaded.ossId };
      unregistered = group;
      await waitForConversation(groupId);
      stillSignedIn();
      await deps.im.sendGroupCreateMessage({ groupID: groupId, groupType: request.groupType, opUser: ownName });
    }
    stillSignedIn();
    await register(request, group);
    try {
      await deps.afterCreated(group.groupId);
    } catch (error) {
      deps.log('[groupCreation] reload or open of the new group failed', error);
    }
    return group.groupId;
  }

  return { create };
}
