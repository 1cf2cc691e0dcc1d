import type { GroupMember } from '../../cloud/records.js';
import type { StandInWorld } from '../world.js';
import { DEMO_ACCOUNTS } from './seed.js';

/** How large a world to seed for benchmarks and demos. */
export interface SeedScale {
  /** One-to-one conversations of the first demo account, one extra peer each. */
  conversations: number;
  /** Messages in the first demo account's conversation with the second one. */
  messages: number;
  /** Members of a large group that the first demo account owns (none: no such group). */
  groupMembers: number;
}

const SCALE_KEYS = ['conversations', 'messages', 'groupMembers'] as const;
const MAX_SCALE = 100_000;

/** Reads "conversations=2000,messages=1000,groupMembers=3000"; a missing key counts 0. Throws on anything else. */
export function parseSeedScale(text: string): SeedScale {
  const scale: SeedScale = { conversations: 0, messages: 0, groupMembers: 0 };
  for (const part of text.split(',').map((entry) => entry.trim()).filter(Boolean)) {
    const [key, value, ...rest] = part.split('=').map((entry) => entry.trim());
    const count = Number(value);
    if (rest.length > 0 || !(SCALE_KEYS as readonly string[]).includes(key ?? '') || !Number.isInteger(count) || count < 0 || count > MAX_SCALE) {
      throw new Error(`invalid seed scale "${part}": expected conversations=N,messages=N,groupMembers=N`);
    }
    scale[key as keyof SeedScale] = count;
  }
  return scale;
}

export const SCALE_PEER_PREFIX = 'scale-peer-';
export const SCALE_GROUP_ID = 'velm-scale-group';
export const SCALE_MEMBER_PREFIX = 'scale-member-';
const SCALE_GROUP_MESSAGES = 20;

/**
 * Adds the scaled conversations, messages and large group to the cloud once: peers that already exist are
 * taken as a world seeded before, so restarting with the same data keeps it as it is.
 */
export function applySeedScale(world: StandInWorld, scale: SeedScale): void {
  const [first, second] = DEMO_ACCOUNTS.map((account) => world.userByLogin(account.username));
  if (!first || !second) return;
  const cloud = world.cloud;
  const draft = (id: string, to: string, text: string, conversationType: 'C2C' | 'GROUP' = 'C2C') => ({
    ID: id,
    conversationType,
    to,
    type: 'TIMTextElem' as const,
    payload: { text },
    cloudCustomData: '',
    needReadReceipt: false,
    atUserList: [],
    clientTime: 0,
    random: 0,
    clientSequence: 0,
  });
  // Seeded before the conversations, so that its row comes after theirs: the soaks open those.
  if (scale.groupMembers > 0 && !cloud.group(SCALE_GROUP_ID)) {
    const members: GroupMember[] = [{ userID: first.imUserId, role: 'Owner', nameCard: '' }];
    for (let index = 1; index < scale.groupMembers; index += 1) {
      const userID = `${SCALE_MEMBER_PREFIX}${index}`;
      cloud.ensureAccount({ userID, nick: `成员 ${index}` });
      members.push({ userID, role: index < 4 ? 'Admin' : 'Member', nameCard: index % 5 === 0 ? `群名片 ${index}` : '' });
    }
    cloud.ensureGroup({ groupID: SCALE_GROUP_ID, name: '大群', avatar: '', type: 'Public', ownerID: first.imUserId, members });
    for (let index = 0; index < SCALE_GROUP_MESSAGES; index += 1) {
      const from = members[(index * 7) % members.length]!.userID;
      cloud.send(from, draft(`scale-group-message-${index + 1}`, SCALE_GROUP_ID, `群消息 ${index + 1}`, 'GROUP'), null);
    }
  }
  for (let index = 0; index < scale.conversations; index += 1) {
    const peer = `${SCALE_PEER_PREFIX}${index + 1}`;
    if (cloud.profile(peer)) continue;
    cloud.ensureAccount({ userID: peer, nick: `联系人 ${index + 1}` });
    cloud.send(peer, draft(`scale-conversation-${index + 1}`, first.imUserId, `第 ${index + 1} 个会话的消息`), null);
  }
  if (scale.messages > 0 && cloud.history(first.imUserId, `C2C${second.imUserId}`).messageList.some((message) => message.ID.startsWith('scale-message-'))) return;
  for (let index = 0; index < scale.messages; index += 1) {
    const [from, to] = index % 2 === 0 ? [second.imUserId, first.imUserId] : [first.imUserId, second.imUserId];
    cloud.send(from, draft(`scale-message-${index + 1}`, to, `历史消息 ${index + 1}`), null);
  }
}
