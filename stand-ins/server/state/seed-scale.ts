import type { StandInWorld } from '../world.js';
import { DEMO_ACCOUNTS } from './seed.js';

/** How large a world to seed for benchmarks and demos. */
export interface SeedScale {
  /** One-to-one conversations of the first demo account, one extra peer each. */
  conversations: number;
  /** Messages in the first demo account's conversation with the second one. */
  messages: number;
}

const SCALE_KEYS = ['conversations', 'messages'] as const;
const MAX_SCALE = 100_000;

/** Reads "conversations=2000,messages=1000"; a missing key counts 0. Throws on anything else. */
export function parseSeedScale(text: string): SeedScale {
  const scale: SeedScale = { conversations: 0, messages: 0 };
  for (const part of text.split(',').map((entry) => entry.trim()).filter(Boolean)) {
    const [key, value, ...rest] = part.split('=').map((entry) => entry.trim());
    const count = Number(value);
    if (rest.length > 0 || !(SCALE_KEYS as readonly string[]).includes(key ?? '') || !Number.isInteger(count) || count < 0 || count > MAX_SCALE) {
      throw new Error(`invalid seed scale "${part}": expected conversations=N,messages=N`);
    }
    scale[key as keyof SeedScale] = count;
  }
  return scale;
}

export const SCALE_PEER_PREFIX = 'scale-peer-';

/**
 * Adds the scaled conversations and messages to the cloud once: peers that already exist are
 * taken as a world seeded before, so restarting with the same data keeps it as it is.
 */
export function applySeedScale(world: StandInWorld, scale: SeedScale): void {
  const [first, second] = DEMO_ACCOUNTS.map((account) => world.userByLogin(account.username));
  if (!first || !second) return;
  const cloud = world.cloud;
  const draft = (id: string, to: string, text: string) => ({
    ID: id,
    conversationType: 'C2C' as const,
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
