import { resolveGroupRole, type GroupProfile } from '../../chat-service';

export interface HeaderConversation {
  id: string;
  kind: 'c2c' | 'group';
  title: string;
  avatar: string;
  online: boolean;
  pinned: boolean;
  muted: boolean;
}

export interface GroupRoleFlags {
  isOwner: boolean;
  isAdmin: boolean;
  canManage: boolean;
}

export function groupRoleFlags(role: string | undefined): GroupRoleFlags {
  const resolved = resolveGroupRole(role);
  const isOwner = resolved === 'owner';
  const isAdmin = resolved === 'admin';
  return { isOwner, isAdmin, canManage: isOwner || isAdmin };
}

export function groupTypeLike(groupType: string | undefined): { privateLike: boolean; publicLike: boolean } {
  const t = (groupType ?? '').toLowerCase();
  const privateLike = t === 'private' || t === 'work' || t.includes('grp_private');
  const publicLike =
    ['public', 'meeting', 'community', 'chatroom'].includes(t) || ['grp_public', 'grp_meeting', 'grp_community', 'grp_chatroom'].some((part) => t.includes(part));
  return { privateLike, publicLike };
}

export interface GroupPermissions {
  editNameCard: boolean;
  invite: boolean;
  removeMembers: boolean;
  transferOwner: boolean;
  quit: boolean;
  dismiss: boolean;
}

const NO_PERMISSIONS: GroupPermissions = { editNameCard: false, invite: false, removeMembers: false, transferOwner: false, quit: false, dismiss: false };

/** What the user may do in a group; nothing until its profile has been loaded. */
export function groupPermissions(profile: Pick<GroupProfile, 'role' | 'groupType' | 'inviteOption'> | null): GroupPermissions {
  if (!profile) return NO_PERMISSIONS;
  const { isOwner, canManage } = groupRoleFlags(profile.role);
  const { privateLike, publicLike } = groupTypeLike(profile.groupType);
  return {
    editNameCard: canManage,
    invite: profile.groupType !== 'AVChatRoom' && (canManage || profile.inviteOption !== 'DisableInvite'),
    removeMembers: privateLike ? isOwner : publicLike ? canManage : false,
    transferOwner: isOwner,
    quit: !isOwner || privateLike,
    dismiss: isOwner && !privateLike,
  };
}

export type ConversationAction =
  | 'set-remark'
  | 'share-card'
  | 'unblock'
  | 'pin'
  | 'unpin'
  | 'mute'
  | 'unmute'
  | 'clear'
  | 'delete'
  | 'block'
  | 'delete-friend'
  | 'transfer-owner'
  | 'quit-group'
  | 'dismiss-group';

export interface MenuItem {
  action: ConversationAction;
  label: string;
  danger: boolean;
}

export interface MenuSection {
  title: string;
  items: MenuItem[];
}

const item = (action: ConversationAction, label: string, danger = false): MenuItem => ({ action, label, danger });

export interface MenuInputs {
  conversation: HeaderConversation;
  official: boolean;
  isFriend: boolean;
  isBlocked: boolean;
  permissions: GroupPermissions;
}

/** The "more" menu's sections in order; empty sections are left out. */
export function menuSections({ conversation, official, isFriend, isBlocked, permissions }: MenuInputs): MenuSection[] {
  const pin = conversation.pinned ? item('unpin', '取消置顶') : item('pin', '置顶');
  const mute = conversation.muted ? item('unmute', '取消免打扰') : item('mute', '免打扰');
  const sections: MenuSection[] = [];
  if (conversation.kind === 'group') {
    sections.push({ title: '会话', items: [pin, mute] });
    sections.push({ title: '群主操作', items: permissions.transferOwner ? [item('transfer-owner', '转让群主')] : [] });
    sections.push({
      title: '危险操作',
      items: [
        item('clear', '清空聊天记录', true),
        ...(permissions.quit ? [item('quit-group', '退出群聊', true)] : []),
        ...(permissions.dismiss ? [item('dismiss-group', '解散群聊', true)] : []),
        item('delete', '删除会话', true),
      ],
    });
  } else {
    if (!official) {
      sections.push({
        title: '好友',
        items: [...(isFriend ? [item('set-remark', '设置备注')] : []), item('share-card', '分享名片'), ...(isBlocked ? [item('unblock', '取消拉黑')] : [])],
      });
    }
    sections.push({ title: '会话', items: [pin, mute, item('clear', '清空聊天记录'), item('delete', '删除会话', true)] });
    sections.push({
      title: '',
      items: [...(!isBlocked && !official ? [item('block', '拉黑好友', true)] : []), ...(isFriend && !official ? [item('delete-friend', '删除好友', true)] : [])],
    });
  }
  return sections.filter((section) => section.items.length > 0);
}

/** The one dialog the header has open over the page. */
export type HeaderDialog =
  | { kind: 'members'; mode: 'invite' | 'remove' }
  | { kind: 'transfer' }
  | { kind: 'avatar' }
  | { kind: 'confirm'; action: 'quit-group' | 'dismiss-group' };
