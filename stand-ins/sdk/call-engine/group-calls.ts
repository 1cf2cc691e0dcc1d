import { CALL_ROOM_ATTRIBUTE, decodeCallRoom, SIGNAL_ACTION, type CallRoom, type CallSignal, type MediaState } from '../../cloud/call-signals.js';
import type { ActiveCall } from './active-call.js';
import type { EngineChat } from './engine-records.js';
import { engineError, INVALID_PARAMETER } from './engine-errors.js';
import { record } from './values.js';

/** What joining a running group call needs of the engine. */
export interface GroupCallCore {
  readonly me: string;
  active: ActiveCall | null;
  guard(operation: string): Promise<void>;
  requireLogin(): void;
  send(call: ActiveCall, part: Omit<CallSignal, 'inviteId' | 'inviter' | 'groupId' | 'roomId' | 'callType'>, stored: boolean, toUser?: string): Promise<void>;
  readonly chat: EngineChat | null;
  readonly seenGroupCalls: Map<string, string>;
  announced: MediaState;
  mediaState(): MediaState;
  syncLocalSound(): void;
  reportEntered(call: ActiveCall): void;
}

/** The call running in a group, as the cloud publishes it in the group's attributes. */
async function runningCall(core: GroupCallCore, groupId: string): Promise<CallRoom | null> {
  if (!core.chat?.getGroupAttributes) return null;
  const answer = record(record(await core.chat.getGroupAttributes({ groupID: groupId, keyList: [] }))['data']);
  return decodeCallRoom(record(answer['groupAttributes'])[CALL_ROOM_ATTRIBUTE]);
}

async function joinedGroups(core: GroupCallCore): Promise<string[]> {
  if (!core.chat?.getGroupList) return [];
  const list = record(record(await core.chat.getGroupList())['data'])['groupList'];
  return Array.isArray(list) ? list.map((group) => String(record(group)['groupID'] ?? '')).filter((id) => id !== '') : [];
}

async function enter(core: GroupCallCore, groupId: string, room: CallRoom, callType: number): Promise<void> {
  core.requireLogin();
  if (core.active) throw engineError(INVALID_PARAMETER, 'a call is already running');
  const members = new Set(room.userIDList.filter((id) => id !== core.me));
  const call: ActiveCall = {
    callId: room.callId,
    roomId: room.roomId,
    groupId,
    inviter: '',
    callType,
    role: 'callee',
    status: 'connected',
    pending: new Set(),
    members,
    parties: new Set(),
    known: new Map(),
    timers: [],
    startedAt: Date.now(),
    links: null,
    sound: null,
  };
  core.active = call;
  core.announced = core.mediaState();
  await core.send(call, { action: SIGNAL_ACTION.accept, command: 'enter', invitees: [core.me], media: core.announced }, false);
  core.syncLocalSound();
  core.reportEntered(call);
}

/** Joining a group call that runs already, by its id or by its group and room. */
export const groupCallCalls = {
  async join(this: GroupCallCore, options: { callId?: string }): Promise<void> {
    await this.guard('join');
    this.requireLogin();
    const callId = String(options?.callId ?? '').trim();
    const seenGroup = this.seenGroupCalls.get(callId);
    const groups = seenGroup ? [seenGroup] : await joinedGroups(this);
    for (const groupId of groups) {
      const room = await runningCall(this, groupId);
      if (room?.callId === callId) return enter(this, groupId, room, room.callType);
    }
    throw engineError(INVALID_PARAMETER, 'the call was not found');
  },

  async joinInGroupCall(this: GroupCallCore, options: { groupID?: string; roomID?: number; strRoomID?: string; type?: number }): Promise<void> {
    await this.guard('joinInGroupCall');
    this.requireLogin();
    const groupId = String(options?.groupID ?? '').trim();
    const roomId = Number(options?.roomID) || Number(options?.strRoomID) || 0;
    const room = groupId === '' ? null : await runningCall(this, groupId);
    if (!room || room.roomId !== roomId) throw engineError(INVALID_PARAMETER, 'the call was not found');
    await enter(this, groupId, room, Number(options?.type) === 2 ? 2 : 1);
  },
};
