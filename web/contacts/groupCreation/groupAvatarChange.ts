import type { ImService } from '../../chat-service';
import type { GroupRegistryService } from '../services/groupRegistryApi';

export interface GroupAvatarChangeDeps {
  im: Pick<ImService, 'updateGroupProfile' | 'notifyGroupProfileUpdated'>;
  registry: Pick<GroupRegistryService, 'syncProfile'>;
}

export const MISSING_OSS_ID_TEXT = '默认头像资源缺少 OSS ID，无法同步到业务资料';

/**
 * Writes a new group avatar to the chat group, then registers its storage id. Once the chat group
 * has the new picture the group's views are told, even when the registry refuses; that failure
 * still rejects, so the dialog shows it and stays open.
 */
export async function changeGroupAvatar(deps: GroupAvatarChangeDeps, change: { groupId: string; url: string; ossId: string }): Promise<void> {
  const groupId = change.groupId.trim();
  const url = change.url.trim();
  const ossId = change.ossId.trim();
  if (groupId === '' || url === '') return;
  if (ossId === '') throw new Error(MISSING_OSS_ID_TEXT);
  await deps.im.updateGroupProfile({ groupID: groupId, avatar: url });
  try {
    await deps.registry.syncProfile({ imGroupId: groupId, faceOssId: ossId });
  } finally {
    deps.im.notifyGroupProfileUpdated(groupId);
  }
}
