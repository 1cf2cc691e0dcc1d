import { SIGNAL_ACTION, type CallSignal } from '../../cloud/call-signals.js';
import type { ActiveCall } from './active-call.js';
import type { EngineAnswer } from './engine-records.js';
import { engineError, INVALID_PARAMETER } from './engine-errors.js';
import { idList } from './values.js';

/** What placing a call needs of the engine. */
export interface CallingCore {
  readonly me: string;
  active: ActiveCall | null;
  guard(operation: string): Promise<void>;
  requireLogin(): void;
  send(call: ActiveCall, part: Omit<CallSignal, 'inviteId' | 'inviter' | 'groupId' | 'roomId' | 'callType'>, stored: boolean, toUser?: string): Promise<void>;
  clearCall(): void;
  armTimeouts(call: ActiveCall, invitees: string[], timeout: unknown): void;
}

async function place(core: CallingCore, invitees: string[], groupId: string, type: unknown, timeout: unknown, userData: unknown): Promise<EngineAnswer<{ callId: string }>> {
  if (core.active) throw engineError(INVALID_PARAMETER, 'a call is already running');
  const call: ActiveCall = {
    callId: crypto.randomUUID(),
    roomId: 100000 + Math.floor(Math.random() * 800000),
    groupId,
    inviter: core.me,
    callType: Number(type) === 2 ? 2 : 1,
    role: 'caller',
    status: 'waiting',
    pending: new Set(invitees),
    members: new Set(),
    parties: new Set([core.me, ...invitees]),
    known: new Map(),
    timers: [],
    startedAt: 0,
    links: null,
    sound: null,
  };
  core.active = call;
  try {
    await core.send(call, { action: SIGNAL_ACTION.invite, command: call.callType === 2 ? 'videoCall' : 'audioCall', invitees, userData: typeof userData === 'string' ? userData : undefined }, true);
  } catch (error) {
    if (core.active === call) core.clearCall();
    throw error;
  }
  core.armTimeouts(call, invitees, timeout);
  return { code: 0, message: 'success', data: { callId: call.callId } };
}

/** Placing a one-to-one or a group call, and inviting more users into a group call. */
export const callingCalls = {
  async call(this: CallingCore, options: { userID?: string; type?: number; timeout?: number; userData?: string }): Promise<EngineAnswer<{ callId: string }>> {
    await this.guard('call');
    this.requireLogin();
    const userID = String(options?.userID ?? '').trim();
    if (userID === '') throw engineError(INVALID_PARAMETER, 'userID is required');
    return place(this, [userID], '', options?.type, options?.timeout, options?.userData);
  },

  async calls(this: CallingCore, options: { userIDList?: unknown; chatGroupID?: string; type?: number; timeout?: number; userData?: string }): Promise<EngineAnswer<{ callId: string }>> {
    await this.guard('calls');
    this.requireLogin();
    const invitees = idList(options?.userIDList).filter((id) => id !== this.me);
    const groupId = String(options?.chatGroupID ?? '').trim();
    if (invitees.length === 0 || groupId === '') throw engineError(INVALID_PARAMETER, 'userIDList and chatGroupID are required');
    return place(this, invitees, groupId, options?.type, options?.timeout, options?.userData);
  },

  async inviteUser(this: CallingCore, options: { userIDList?: unknown; timeout?: number; userData?: string }): Promise<void> {
    await this.guard('inviteUser');
    const call = this.active;
    if (!call || call.groupId === '') throw engineError(INVALID_PARAMETER, 'no group call is running');
    const invitees = idList(options?.userIDList).filter((id) => id !== this.me && !call.members.has(id));
    if (invitees.length === 0) return;
    for (const id of invitees) call.pending.add(id);
    await this.send(call, { action: SIGNAL_ACTION.invite, command: call.callType === 2 ? 'videoCall' : 'audioCall', invitees, userData: options?.userData }, true);
    this.armTimeouts(call, invitees, options?.timeout);
  },
};
